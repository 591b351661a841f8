/*
 * Converts between the escaped text of XML and plain UTF-8. DecodeXmlEntities resolves the five
 * predefined entities and numeric references, and writes each code point through AppendUtf8.
 * EscapeXmlAttribute goes the other way, for double-quoted values. Utf8SequenceAt reads one
 * sequence. IsValidUtf8 and IsNameText walk a whole string with it, and IsNameText also passes
 * each code point through IsNameCharacter.
 */
#include "engine/common/XmlText.h"

#include <cctype>

namespace tavrin {
namespace {

// Picks the byte count from the code point's range. For example 0xE9 is below 0x800, so it becomes
// 0xC3 (0xC0 | 3) and then 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

bool DecodeXmlEntities(std::string_view text, std::string& out)
{
    // `out` is cleared first, so after a failure it holds only the text decoded before the bad
    // reference.
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        // A reference runs to the first ';' after the '&'. With no ';' at all, the text is refused
        // rather than copied as it stands.
        const auto end = text.find(';', i);
        if (end == std::string_view::npos)
            return false;
        const std::string_view entity = text.substr(i + 1, end - i - 1);
        if (entity == "amp") out += '&';
        else if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        else if (entity.size() >= 2 && entity[0] == '#') {
            const bool hex = entity[1] == 'x';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            // At most eight digits keeps `code` within 32 bits before the range check below.
            // "&#x;" leaves no digits and is refused.
            if (digits.empty() || digits.size() > 8)
                return false;
            unsigned long code = 0;
            for (const char c : digits) {
                // Only a lowercase 'x' selects hex, and hex letters count only then. So "&#X41;"
                // and "&#1a;" both end here as -1.
                const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : hex && std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                    : -1;
                if (digit < 0)
                    return false;
                code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
            }
            if (code == 0 || code > 0x10FFFF)
                return false;
            AppendUtf8(out, code);
        } else {
            return false;
        }
        i = end;
    }
    return true;
}

// Apostrophes pass unchanged, which is enough for a value that stands between double quotes.
std::string EscapeXmlAttribute(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, unsigned long* code)
{
    if (at >= text.size())
        return 0;
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte fixes the length: 0xxxxxxx is 1 byte, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4. A continuation byte, or any byte from 0xF8 up, starts no sequence.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    // The mask 0x7F >> length keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for
    // three and 0x07 for four.
    unsigned long value = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past Unicode are refused by XML
    // parsers, and one of them would make the whole document unreadable.
    static constexpr unsigned long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // For example C0 80 decodes to 0, which is below the two-byte minimum of 0x80. ED A0 80
    // decodes to 0xD800, a surrogate. Both give 0.
    if (value < kSmallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    if (code != nullptr)
        *code = value;
    return length;
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceAt(text, i, nullptr);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

bool IsNameCharacter(unsigned long code)
{
    // Tab, line feed and carriage return are below 0x20, so they fail as well. So do DEL and the
    // C1 range 0x7F to 0x9F.
    return code >= 0x20 && !(code >= 0x7F && code < 0xA0) && code != 0xFFFE && code != 0xFFFF;
}

bool IsNameText(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        unsigned long code = 0;
        const std::size_t length = Utf8SequenceAt(text, i, &code);
        if (length == 0 || !IsNameCharacter(code))
            return false;
        i += length;
    }
    return true;
}

} // namespace tavrin
