/*
 * Converts text to and from numbers, times and wide strings, and offers small searches, edits and
 * checks on text. The functions share no state of their own, though character classes, letter case
 * and the decimal point follow the current C locale. Number parsing and formatting are written for
 * narrow text: the wide parsers narrow their input first, and the wide formatters widen the
 * finished result. Searching, replacing and splitting are templates instead, so wide text goes
 * through them without losing the high half of its code units. Unreadable input is handled in two
 * ways: parseBool and parseFloat throw, while parseDouble, parseLong, parseInt and parseUInt64
 * give 0.
 */
#include "support/StringUtility.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <limits>

#include "support/VexoException.h"

namespace vexo::StringUtility {

namespace {

// The cast matters: isspace is undefined for negative values, which a signed char holds for bytes
// from 0x80 up.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Throws a pointer to a heap object, so a handler has to name the pointer type; a catch by
// reference does not match it.
[[noreturn]] void throwParseError(const std::string& text, const char* format) {
    throw new StringUtilityException(std::string(kErrorStop), std::string(kParseStringError),
                                     "Failed to parse: " + text + " into a " + format + " format");
}

// printf into a string of whatever length the result needs.
std::string formatted(const char* format, ...) {
    // Two passes: the first only measures, the second writes. Each pass uses up its argument list,
    // so the measuring one runs on a copy.
    std::va_list args;
    va_start(args, format);
    std::va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // vsnprintf also writes a terminating zero, so the buffer is one byte larger for the call and
    // cut back afterwards. A length of 0, or a negative one for a formatting error, leaves the
    // result empty.
    if (length > 0) {
        out.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    return out;
}

template <typename String>
std::optional<std::size_t> findIn(const String& text, const String& what) {
    // An empty search text is found at 0, even in an empty text.
    if (what.empty()) return 0;
    if (text.empty() || text.size() < what.size()) return std::nullopt;
    const std::size_t at = text.find(what);
    if (at == String::npos) return std::nullopt;
    return at;
}

template <typename String>
String replaceAllIn(String text, const String& what, const String& replacement) {
    // An empty pattern matches at each position without using up any text, so the loops below
    // would never finish.
    if (what.empty()) return text;
    // When the replacement contains the pattern, searching the replaced text again would go on
    // forever. This branch copies into a new string and resumes behind each match: "a" to "aa"
    // turns "aba" into "aabaa".
    if (replacement.find(what) != String::npos) {
        String out;
        std::size_t from = 0;
        for (std::size_t at = text.find(what); at != String::npos; at = text.find(what, from)) {
            out.append(text, from, at - from);
            out += replacement;
            from = at + what.size();
        }
        out.append(text, from, String::npos);
        return out;
    }
    // The text before a replaced occurrence held none, so a new one can start no earlier than
    // what.size() - 1 characters before it: searching from there finds what a search from the start finds.
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != String::npos; at = text.find(what, from)) {
        text.replace(at, what.size(), replacement);
        // Stepping back catches matches formed by the join. Removing "ab" from "aabb" hits at 1
        // and leaves "ab"; from becomes 0, the new match is found and the result is empty. The
        // comparison keeps the unsigned subtraction from wrapping near the start.
        from = at >= what.size() - 1 ? at - (what.size() - 1) : 0;
    }
    return text;
}

template <typename String>
String replaceCharIn(String text, typename String::value_type from, typename String::value_type to) {
    if (from != to) std::replace(text.begin(), text.end(), from, to);
    return text;
}

// Treats delimiters as a set of single characters, not as one separator string. Runs of them count
// as one and no empty tokens arise: ",a,,b" split at "," gives "a" and "b", and a text of
// delimiters alone gives an empty list. Without delimiters a non-empty text comes back whole.
template <typename String>
std::vector<String> splitIn(const String& text, const String& delimiters) {
    std::vector<String> tokens;
    std::size_t start = text.find_first_not_of(delimiters);
    while (start != String::npos) {
        const std::size_t end = text.find_first_of(delimiters, start);
        tokens.push_back(text.substr(start, end == String::npos ? String::npos : end - start));
        if (end == String::npos) break;
        start = text.find_first_not_of(delimiters, end);
    }
    return tokens;
}

// True for an empty text, so the validators that rely on this alone accept one.
bool allIn(const std::string& text, std::string_view allowed) {
    return std::all_of(text.begin(), text.end(), [&](char c) { return allowed.find(c) != std::string_view::npos; });
}

int clampToInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// --- Conversions -----------------------------------------------------------------------------------

std::u16string widen(std::string text) {
    // Maps each byte to the code unit of the same value and does not decode UTF-8: the two bytes
    // C3 A9 become U+00C3 and U+00A9. Without the unsigned cast, bytes from 0x80 up could be
    // sign-extended to 0xFFxx.
    std::u16string out(text.size(), u'\0');
    std::transform(text.begin(), text.end(), out.begin(),
                   [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
    return out;
}

// Undoes widen exactly, but drops the high byte of other text: U+0141 becomes 0x41, "A".
std::string narrow(std::u16string text) {
    std::string out(text.size(), '\0');
    std::transform(text.begin(), text.end(), out.begin(), [](char16_t c) { return static_cast<char>(c & 0xFF); });
    return out;
}

// Accepts null as an empty text; otherwise reads up to the first zero code unit, which must exist.
std::string narrowTerminated(const char16_t* text) {
    if (text == nullptr) return {};
    return narrow(std::u16string(text));
}

std::string toLowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::u16string toLowerCaseWide(std::u16string text) {
    // The lower case of a code unit of the basic plane stays in it.
    for (char16_t& c : text) c = static_cast<char16_t>(std::towlower(static_cast<std::wint_t>(c)));
    return text;
}

// --- Parsing ---------------------------------------------------------------------------------------

bool parseBool(std::string text) {
    // Letter case is ignored but the rest must match exactly, so " true" with its blank throws.
    // The message quotes the text as it was given.
    const std::string lower = toLowerCase(text);
    if (lower == "true") return true;
    if (lower == "false") return false;
    throwParseError(text, "bool");
}
bool parseBool(std::u16string text) { return parseBool(narrow(std::move(text))); }

// strtof reads the same subject sequence as "%f", but is defined for values out of range.
float parseFloat(std::string text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const float value = std::strtof(begin, &end);
    // Only a text with no number at its start throws; whatever follows the number is ignored, so
    // "1.5x" gives 1.5.
    if (end == begin) throwParseError(text, "float");
    return value;
}
float parseFloat(std::u16string text) { return parseFloat(narrow(std::move(text))); }

double parseDouble(std::string text) { return std::strtod(text.c_str(), nullptr); }
double parseDouble(std::u16string text) { return parseDouble(narrow(std::move(text))); }

// Values out of range stop at the limits of long, whose width depends on the platform.
long parseLong(std::string text) { return std::strtol(text.c_str(), nullptr, 10); }
long parseLong(std::u16string text) { return parseLong(narrow(std::move(text))); }

// Reads through long long so that the result does not depend on the width of long; "3000000000"
// gives 2147483647.
int parseInt(std::string text) { return clampToInt(std::strtoll(text.c_str(), nullptr, 10)); }
int parseInt(std::u16string text) { return parseInt(narrow(std::move(text))); }

std::uint64_t parseUInt64(std::string text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoull accepts a minus sign and negates in unsigned arithmetic, so "-1" gives
    // 18446744073709551615. Too large a number gives the 64-bit maximum.
    const unsigned long long value = std::strtoull(begin, &end, 10);
    return end == begin ? 0 : static_cast<std::uint64_t>(value);
}
std::uint64_t parseUInt64(std::u16string text) { return parseUInt64(narrow(std::move(text))); }

// Expects "year-month-day hour:minute:second.fraction", split at the first space. Fields that
// cannot be read stay 0, so a date alone means midnight. The fraction is scanned but does not
// enter the result.
std::time_t parseDateTime(std::string text) {
    const std::size_t space = text.find(' ');
    const std::string_view all(text);
    const std::string_view date = all.substr(0, space);
    const std::string_view time = space == std::string::npos ? std::string_view{} : all.substr(space + 1);

    std::int32_t ymd[3] = {0, 0, 0};
    std::int32_t hmsf[4] = {0, 0, 0, 0};
    scanIntegers(date, "%d-%d-%d", ymd);
    scanIntegers(time, "%d:%d:%d.%d", hmsf);

    std::tm calendar{};
    // tm counts years from 1900 and months from 0: "2024-03-05" gives 124 and 2. The subtraction
    // is done in 64 bits because a scanned field may already be the smallest 32-bit value.
    calendar.tm_year = clampToInt(static_cast<long long>(ymd[0]) - 1900);
    calendar.tm_mon = clampToInt(static_cast<long long>(ymd[1]) - 1);
    calendar.tm_mday = ymd[2];
    calendar.tm_hour = hmsf[0];
    calendar.tm_min = hmsf[1];
    calendar.tm_sec = hmsf[2];
    // Reads the fields as local standard time, even on dates when daylight saving applies. mktime
    // also normalizes days out of range: February 30, 2023 becomes March 2.
    calendar.tm_isdst = 0;
    return std::mktime(&calendar);
}
std::time_t parseDateTime(std::u16string text) { return parseDateTime(narrow(std::move(text))); }

// A small sscanf that knows only %d, blanks and literal characters. It stops at the first mismatch
// and returns how many fields it filled; the others keep their values, so callers set defaults
// beforehand. "2024-3" against "%d-%d-%d" fills two.
std::size_t scanIntegers(std::string_view text, std::string_view pattern, std::span<std::int32_t> fields) {
    // Ends the text at an embedded zero, as a C string would; without one the whole view stays.
    text = text.substr(0, text.find('\0'));
    std::size_t at = 0;
    std::size_t read = 0;
    auto skipBlanks = [&] {
        while (at < text.size() && isBlank(text[at])) ++at;
    };
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        const char want = pattern[p];
        if (want == '%' && p + 1 < pattern.size() && pattern[p + 1] == 'd') {
            ++p;
            // Checked before the write below, so a pattern with more %d than fields cannot write
            // past the span.
            if (read == fields.size()) break;
            skipBlanks();
            std::size_t digits = at;
            bool negative = false;
            if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) {
                negative = text[digits] == '-';
                ++digits;
            }
            if (digits >= text.size() || !std::isdigit(static_cast<unsigned char>(text[digits]))) break;
            // Accumulated as a negative number so that the smallest value fits; clamped at 32 bits.
            constexpr std::int64_t kLimit = std::int64_t{1} << 32;
            std::int64_t value = 0;
            for (; digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])); ++digits)
                value = std::max(-kLimit, value * 10 - (text[digits] - '0'));
            // Negating in 64 bits lets 2147483648 exist until the clamp makes it 2147483647. The
            // accumulation floor of -2^32 lies beyond both 32-bit limits, so overlong numbers
            // still end at the right one: "5000000000" gives 2147483647 too.
            if (!negative) value = -value;
            fields[read++] = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
            at = digits;
        } else if (isBlank(want)) {
            // A blank in the pattern matches any run of blanks, including none.
            skipBlanks();
        } else {
            // Literals must match at once: blanks are skipped before a number but not before a
            // literal, so "10 :20" stops after the 10.
            if (at >= text.size() || text[at] != want) break;
            ++at;
        }
    }
    return read;
}

// --- Formatting ------------------------------------------------------------------------------------

std::string formatUInt64(std::uint64_t value) { return formatted("%" PRIu64, value); }
// Writes six decimals, so 1.5 becomes "1.500000".
std::string formatFloat(float value) { return formatted("%f", static_cast<double>(value)); }
std::string formatDouble(double value) { return formatted("%f", value); }
std::string formatFloat(float value, int decimals) { return formatDouble(static_cast<double>(value), decimals); }
// A negative decimals value counts as no precision given, which means six decimals.
std::string formatDouble(double value, int decimals) { return formatted("%.*f", decimals, value); }
std::string formatInt(int value) { return formatted("%d", value); }
std::string formatLong(long value) { return formatted("%ld", value); }

std::u16string formatUInt64Wide(std::uint64_t value) { return widen(formatUInt64(value)); }
std::u16string formatFloatWide(float value) { return widen(formatFloat(value)); }
std::u16string formatDoubleWide(double value) { return widen(formatDouble(value)); }
std::u16string formatFloatWide(float value, int decimals) { return widen(formatFloat(value, decimals)); }
std::u16string formatDoubleWide(double value, int decimals) { return widen(formatDouble(value, decimals)); }
std::u16string formatIntWide(int value) { return widen(formatInt(value)); }
std::u16string formatLongWide(long value) { return widen(formatLong(value)); }

// --- Other text operations -------------------------------------------------------------------------

std::optional<std::size_t> find(std::string text, std::string what) { return findIn(text, what); }
std::optional<std::size_t> find(std::u16string text, std::u16string what) { return findIn(text, what); }

std::string replaceAll(std::string text, std::string what, std::string replacement) {
    return replaceAllIn(std::move(text), what, replacement);
}
std::u16string replaceAll(std::u16string text, std::u16string what, std::u16string replacement) {
    return replaceAllIn(std::move(text), what, replacement);
}

std::string replaceChar(std::string text, char from, char to) { return replaceCharIn(std::move(text), from, to); }
std::u16string replaceChar(std::u16string text, char16_t from, char16_t to) {
    return replaceCharIn(std::move(text), from, to);
}

std::string removeChar(std::string text, char c) {
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
    return text;
}

// Strips c from both ends and keeps it inside: "--a-b--" without "-" gives "a-b". A text of
// nothing but c becomes empty.
std::string trimChar(std::string text, char c) {
    const std::size_t first = text.find_first_not_of(c);
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(c);
    return text.substr(first, last - first + 1);
}

std::string stripQuotes(std::string text) {
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    // Each end is handled by itself, so an unpaired quote goes too, and only one per end. The
    // second empty check is needed because a text of a single quote is already empty here.
    if (!text.empty() && text.back() == '"') text.pop_back();
    return text;
}

bool hasNoOuterSpaces(std::string text) { return !text.empty() && text.front() != ' ' && text.back() != ' '; }

// An empty text becomes "*" so that it still leaves a visible token. decodeSpaces restores the
// input only if it held no "*" and was not a single space, which also encodes to "*".
std::string encodeSpaces(std::string text) {
    if (text.empty()) return "*";
    return replaceChar(std::move(text), ' ', '*');
}

std::string decodeSpaces(std::string text) {
    if (text == "*") return {};
    return replaceChar(std::move(text), '*', ' ');
}

std::vector<std::string> split(std::string text, std::string delimiters) { return splitIn(text, delimiters); }
std::vector<std::u16string> split(std::u16string text, std::u16string delimiters) { return splitIn(text, delimiters); }

bool isValidName(std::string text) {
    return allIn(text, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890 ~-_");
}

bool isValidLowerCaseText(std::string text) {
    // Lowered before the check, so capital letters pass as well.
    return allIn(toLowerCase(std::move(text)), "abcdefghijklmnopqrstuvwxyz1234567890 ~!@#$%^&*()-_=+");
}

bool isValidEmailAddress(std::string text) {
    const std::string address = toLowerCase(std::move(text));
    const std::size_t at = address.find('@');
    if (at == std::string::npos) return false;
    const std::size_t dotAfterAt = address.find('.', at);
    const std::size_t lastDot = address.rfind('.');
    if (dotAfterAt == std::string::npos || lastDot == std::string::npos) return false;

    const std::size_t suffix = address.size() - lastDot - 1;
    if (suffix < 2 || suffix > 4) return false;
    const std::size_t close = address.find(']');
    const std::size_t open = address.find('[');
    // Brackets may stand only behind the first "@" and in opening order; a lone bracket is not
    // rejected by the order test.
    if (close != std::string::npos && open != std::string::npos && close < open) return false;
    if (open != std::string::npos && open < at) return false;
    return allIn(address, "abcdefghijklmnopqrstuvwxyz1234567890-_.@\"[]");
}

}  // namespace vexo::StringUtility
