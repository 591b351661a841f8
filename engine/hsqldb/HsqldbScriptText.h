// How HSQLDB 1.8 turns a statement into a line of its script or log and a line back
// into a statement, and how a name or a text is quoted in one: the one place where
// names and values become script text and script text becomes names again.
//
// HSQLDB's reader turns every \uXXXX of a whole line into its character before it
// parses the line, and its writer makes sure no text of the statement can be read as
// such an escape: it writes each character outside printable ASCII as \uXXXX (one per
// UTF-16 unit, lower-case hex) and a backslash that a 'u' follows as \u005c. A name or
// a text written here is safe only when written the same way: a name holding the six
// characters \u0022 written as they stand becomes a quote when the line is read,
// closes the name early and runs what follows as SQL. So every statement goes through
// HsqldbLineText whole, and every line is read through HsqldbStatementOf first.
//
// Texts here are UTF-8; a byte that starts no UTF-8 sequence stands for the character
// of its value, and a UTF-16 unit of half a pair is kept in the three bytes UTF-8 would
// give it, so any line and any name go there and back unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// The line for `statement`: printable ASCII as it stands, except that every backslash
// is written \u005c (HSQLDB writes only those a 'u' follows so; both read back as a
// backslash, and escaping all of them lets two pieces be joined without looking at
// where they meet); every other character, DEL and the control characters included,
// as \uXXXX. The line holds no line end whatever the statement holds.
std::string HsqldbLineText(std::string_view statement);

// The statement HSQLDB reads from `line`: every \uXXXX turned into its character, as
// HSQLDB's reader does (a \u less than five characters from the end of the line stays
// as it is; a digit that is no hex digit counts as -1, as there).
std::string HsqldbStatementOf(std::string_view line);

// `name` as a quoted name of a statement: between double quotes, each of its own
// doubled. Written into a line by HsqldbLineText with the rest of the statement.
std::string HsqldbQuotedName(std::string_view name);

// `text` as a string literal of a statement: between single quotes, each of its own
// doubled.
std::string HsqldbStringLiteral(std::string_view text);

// The name at `at` of a statement (not a line: read it through HsqldbStatementOf),
// after any blanks: quoted ("a ""b""" is a "b") or a plain word of letters, digits
// and '_', upper-cased as HSQLDB does. `at` moves past it; nullopt when there is no
// name there or its quote is not closed.
std::optional<std::string> HsqldbNameAt(std::string_view statement, std::size_t& at);

// UTF-8 text (as above) to the UTF-16 units HSQLDB holds, and back.
std::u16string HsqldbUnits(std::string_view text);
std::string HsqldbUtf8(std::u16string_view units);

} // namespace tavrin
