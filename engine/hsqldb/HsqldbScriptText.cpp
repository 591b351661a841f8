#include "engine/hsqldb/HsqldbScriptText.h"

#include <cctype>

namespace tavrin {
namespace {

// Indexed by nibble value, so escapes come out in lower-case hex.
constexpr char kHex[] = "0123456789abcdef";

// The nibble of a hex digit, -1 for anything else (HSQLDB's StringConverter.getNibble).
int Nibble(char16_t unit)
{
    if (unit >= '0' && unit <= '9')
        return unit - '0';
    if (unit >= 'a' && unit <= 'f')
        return 10 + unit - 'a';
    if (unit >= 'A' && unit <= 'F')
        return 10 + unit - 'A';
    return -1;
}

// True only when the byte exists and has the 10xxxxxx form of a UTF-8 continuation byte.
bool Continuation(std::string_view text, std::size_t at)
{
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80;
}

// Picks 1 to 4 bytes by the code point's range; a lone surrogate such as 0xd800 takes the
// three-byte branch and becomes ed a0 80.
void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

} // namespace

std::u16string HsqldbUnits(std::string_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3,
        // 11110xxx 4; a continuation byte or 0xf8 and above gives 0, so it stands alone.
        const std::size_t length = lead < 0x80 ? 1 : (lead & 0xe0) == 0xc0 ? 2 : (lead & 0xf0) == 0xe0 ? 3
                                                  : (lead & 0xf8) == 0xf0  ? 4 : 0;
        bool whole = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = Continuation(text, i + k);
        char32_t code = lead;
        if (whole && length > 1) {
            // Keeps the lead's payload bits: for length 2 the mask is 0xff >> 3 = 0x1f, for length
            // 4 it is 0x07.
            code = lead & (0xff >> (length + 1));
            for (std::size_t k = 1; k < length; ++k)
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
            // Overlong forms and values beyond Unicode are no UTF-8: their bytes stand alone.
            static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
            whole = code >= kLeast[length] && code <= 0x10ffff;
        }
        if (!whole) {
            units += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        // Example: U+1F600 less 0x10000 is 0xF600; the high unit is 0xd800 + 0x3d = 0xd83d and the
        // low unit 0xdc00 + 0x200 = 0xde00.
        if (code >= 0x10000) {
            units += static_cast<char16_t>(0xd800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xdc00 + ((code - 0x10000) & 0x3ff));
        } else {
            units += static_cast<char16_t>(code);
        }
        i += length;
    }
    return units;
}

std::string HsqldbUtf8(std::u16string_view units)
{
    std::string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // Only a high unit directly followed by a low unit joins into one code point; every other
        // unit is encoded by itself.
        if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < units.size() && units[i + 1] >= 0xdc00 && units[i + 1] < 0xe000) {
            AppendUtf8(text, 0x10000 + ((static_cast<char32_t>(unit) - 0xd800) << 10) + (units[i + 1] - 0xdc00));
            ++i;
        } else {
            AppendUtf8(text, unit); // half a pair alone keeps its three bytes
        }
    }
    return text;
}

std::string HsqldbLineText(std::string_view statement)
{
    std::string line;
    line.reserve(statement.size());
    // Printable ASCII is the same one byte in UTF-8 and in the line: only the rest is
    // converted to units.
    std::size_t i = 0;
    while (i < statement.size()) {
        const auto c = static_cast<unsigned char>(statement[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            line += static_cast<char>(c);
            ++i;
            continue;
        }
        // The whole run of bytes needing escapes is gathered so that a multi-byte UTF-8 sequence
        // is decoded together rather than byte by byte.
        std::size_t end = i + 1;
        while (end < statement.size()) {
            const auto next = static_cast<unsigned char>(statement[end]);
            if (next >= 0x20 && next < 0x7f && next != '\\')
                break;
            ++end;
        }
        for (const char16_t unit : HsqldbUnits(statement.substr(i, end - i))) {
            line += "\\u";
            line += kHex[(unit >> 12) & 15];
            line += kHex[(unit >> 8) & 15];
            line += kHex[(unit >> 4) & 15];
            line += kHex[unit & 15];
        }
        i = end;
    }
    return line;
}

std::string HsqldbStatementOf(std::string_view line)
{
    if (line.find("\\u") == std::string_view::npos)
        return std::string(line);
    const std::u16string units = HsqldbUnits(line);
    std::u16string read;
    read.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        // As StringConverter.asciiToUnicode: `i < len - 5`, the four digits taken as they come.
        if (units[i] == '\\' && i + 5 < units.size() && units[i + 1] == 'u') {
            const int code = Nibble(units[i + 2]) * 4096 + Nibble(units[i + 3]) * 256 + Nibble(units[i + 4]) * 16 +
                             Nibble(units[i + 5]);
            read += static_cast<char16_t>(code);
            i += 5;
        } else {
            read += units[i];
        }
    }
    // The units, lone halves included, return to UTF-8 so the statement is UTF-8 text like its
    // input.
    return HsqldbUtf8(read);
}

std::string HsqldbQuotedName(std::string_view name)
{
    // Example: a"b becomes "a""b".
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"')
            quoted += c;
    }
    return quoted + "\"";
}

std::string HsqldbStringLiteral(std::string_view text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += c;
    }
    return quoted + "'";
}

std::optional<std::string> HsqldbNameAt(std::string_view statement, std::size_t& at)
{
    // Only spaces and tabs count as blanks here.
    while (at < statement.size() && (statement[at] == ' ' || statement[at] == '\t'))
        ++at;
    if (at < statement.size() && statement[at] == '"') {
        std::string name;
        for (++at; at < statement.size(); ++at) {
            if (statement[at] != '"') {
                name += statement[at];
            } else if (at + 1 < statement.size() && statement[at + 1] == '"') {
                name += '"';
                ++at;
            } else {
                ++at;
                return name;
            }
        }
        // Reaching the end with no closing quote gives nullopt, with `at` left at the end.
        return std::nullopt;
    }
    std::string name;
    // An unquoted name stops at the first other character: "ab c" gives "AB", with `at` on the
    // space.
    for (; at < statement.size() && (std::isalnum(static_cast<unsigned char>(statement[at])) || statement[at] == '_');
         ++at)
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(statement[at])));
    // When a character that can start no name stands at `at`, the result is nullopt and `at` stays
    // past the blanks.
    if (name.empty())
        return std::nullopt;
    return name;
}

} // namespace tavrin
