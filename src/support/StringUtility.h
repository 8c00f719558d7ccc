// Text operations on narrow (8-bit) and wide (UTF-16) standard strings. Every operation takes its strings
// by value and returns a new one; none keeps state. The parsers that can fail throw StringUtilityException
// by pointer (see VexoException.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::StringUtility {

// --- Conversions -----------------------------------------------------------------------------------

// Each byte becomes one code unit by zero extension (0xE9 gives U+00E9).
std::u16string widen(std::string text);
// Each code unit becomes its low byte (U+20AC gives 0xAC).
std::string narrow(std::u16string text);
// As narrow, stopping at the terminator; a null pointer gives "".
std::string narrowTerminated(const char16_t* text);
// tolower of the "C" locale on every byte: only A to Z change.
std::string toLowerCase(std::string text);
// towlower on every code unit.
std::u16string toLowerCaseWide(std::u16string text);

// --- Parsing (the wide forms narrow first) ---------------------------------------------------------

// "true" or "false" in any case; anything else throws StringUtilityException*.
bool parseBool(std::string text);
bool parseBool(std::u16string text);
// A float as "%f" reads it; throws StringUtilityException* when the text holds no number.
float parseFloat(std::string text);
float parseFloat(std::u16string text);
// As atof, atol and atoi: 0 when the text does not begin with a number. A value out of range is
// clamped to the type's range.
double parseDouble(std::string text);
double parseDouble(std::u16string text);
long parseLong(std::string text);
long parseLong(std::u16string text);
int parseInt(std::string text);
int parseInt(std::u16string text);
// Decimal unsigned 64-bit; 0 when no number can be read.
std::uint64_t parseUInt64(std::string text);
std::uint64_t parseUInt64(std::u16string text);
// "Y-M-D H:M:S.f" (date and time split at the first space) as local-time seconds since 1970 (mktime);
// fields that cannot be read count as 0, the fraction is not used.
std::time_t parseDateTime(std::string text);
std::time_t parseDateTime(std::u16string text);

// scanf over a pattern of literal characters, blanks (any run of white space, also none) and "%d"
// fields: reading stops at the first mismatch, at the end of the text or at a NUL. Returns how many
// fields were read; the others are left as they were. A field too large for 32 bits is clamped.
std::size_t scanIntegers(std::string_view text, std::string_view pattern, std::span<std::int32_t> fields);

// --- Formatting (the wide forms format narrow, then widen) -----------------------------------------

std::string formatUInt64(std::uint64_t value);  // decimal
std::string formatFloat(float value);           // "%f"
std::string formatDouble(double value);         // "%f"
// "%.Nf" with N decimals; a negative N gives the default six.
std::string formatFloat(float value, int decimals);
std::string formatDouble(double value, int decimals);
std::string formatInt(int value);    // "%d"
std::string formatLong(long value);  // "%ld"

std::u16string formatUInt64Wide(std::uint64_t value);
std::u16string formatFloatWide(float value);
std::u16string formatDoubleWide(double value);
std::u16string formatFloatWide(float value, int decimals);
std::u16string formatDoubleWide(double value, int decimals);
std::u16string formatIntWide(int value);
std::u16string formatLongWide(long value);

// --- Other text operations -------------------------------------------------------------------------

// Position of the first occurrence of what; 0 for an empty what; none when the text is empty or
// shorter than what.
std::optional<std::size_t> find(std::string text, std::string what);
std::optional<std::size_t> find(std::u16string text, std::u16string what);

// Replaces the first occurrence of what, then searches the changed text again, until none is left.
// A replacement that itself contains what (or an empty what) would never finish: then every occurrence
// of the original text is replaced once, left to right.
std::string replaceAll(std::string text, std::string what, std::string replacement);
std::u16string replaceAll(std::u16string text, std::u16string what, std::u16string replacement);

std::string replaceChar(std::string text, char from, char to);
std::u16string replaceChar(std::u16string text, char16_t from, char16_t to);
std::string removeChar(std::string text, char c);
// Removes c repeatedly from the start, then from the end.
std::string trimChar(std::string text, char c);
// Drops one leading, then one trailing double quote.
std::string stripQuotes(std::string text);
// True when the text is not empty and neither begins nor ends with a space.
bool hasNoOuterSpaces(std::string text);
// "*" for an empty text, else every space as "*"; decoding is the reverse ("*" alone gives "").
std::string encodeSpaces(std::string text);
std::string decodeSpaces(std::string text);

// The tokens between runs of delimiter characters, empty tokens skipped, in order.
std::vector<std::string> split(std::string text, std::string delimiters);
std::vector<std::u16string> split(std::u16string text, std::u16string delimiters);

// Every character a letter, a digit or one of " ~-_" (an empty text is valid).
bool isValidName(std::string text);
// Lower-cased, every character a lower-case letter, a digit or one of " ~!@#$%^&*()-_=+".
bool isValidLowerCaseText(std::string text);
bool isValidEmailAddress(std::string text);

}  // namespace vexo::StringUtility
