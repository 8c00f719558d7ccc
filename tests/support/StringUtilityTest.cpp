/*
 * Checks the string helpers: conversion between narrow and wide text, parsing, formatting,
 * searching, replacing, splitting and validation. The parsers fall into two groups, those that
 * throw on bad text and those that return 0. The helpers throw exceptions by pointer, so thrownBy
 * catches the pointer and takes ownership, and a test can then look at the message, type and
 * severity. Date parsing depends on the process's time zone, which ScopedTimeZone fixes for one
 * test and then puts back.
 */
#include "support/StringUtility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>

#include "support/VexoException.h"

namespace vexo {
namespace {

namespace su = StringUtility;

// Runs f, which must throw a StringUtilityException by pointer; returns the owned exception.
template <typename F>
std::unique_ptr<VexoException> thrownBy(F f) {
    // A handler for a base class pointer also catches a thrown pointer to a derived class. When f
    // returns normally the result is null, so callers check for that before they use it.
    try {
        f();
    } catch (VexoException* raw) {
        return std::unique_ptr<VexoException>(raw);
    }
    return nullptr;
}

// 0xE9 must widen to U+00E9 even where char is signed, and U+20AC keeps only its low byte, 0xAC.
// widen takes the NUL inside a std::string as a character, while narrowTerminated stops at one and
// gives empty text for a null pointer.
TEST(StringUtility, WidenZeroExtendsAndNarrowKeepsTheLowByte) {
    EXPECT_EQ(su::widen("a\xE9"), std::u16string(u"a\u00E9"));
    EXPECT_EQ(su::narrow(u"a\u20AC"), "a\xAC");
    EXPECT_EQ(su::widen(std::string("x\0y", 3)).size(), 3u);
    EXPECT_EQ(su::narrowTerminated(u"ab\0cd"), "ab");
    EXPECT_EQ(su::narrowTerminated(nullptr), "");
}

// '[' directly follows 'Z' in ASCII, so it would show an upper bound that is one too high.
TEST(StringUtility, LowerCasingChangesOnlyAsciiLettersInTheCLocale) {
    EXPECT_EQ(su::toLowerCase("AbZ09[\xC9]"), "abz09[\xC9]");
    EXPECT_EQ(su::toLowerCaseWide(u"EN-Us\u00C9"), u"en-us\u00C9");
}

TEST(StringUtility, ParseBoolTakesTrueAndFalseInAnyCase) {
    EXPECT_TRUE(su::parseBool("TrUe"));
    EXPECT_FALSE(su::parseBool("FALSE"));
    EXPECT_TRUE(su::parseBool(u"true"));
}

// Unlike the number parsers, parseBool does not skip a leading blank.
TEST(StringUtility, ParseBoolThrowsWithTheTextUnchangedInTheMessage) {
    for (const char* text : {" true", "yes", ""}) {
        auto e = thrownBy([&] { (void)su::parseBool(text); });
        ASSERT_NE(e, nullptr) << text;
        EXPECT_NE(dynamic_cast<StringUtilityException*>(e.get()), nullptr);
        EXPECT_EQ(e->getMessage(), std::string("Failed to parse: ") + text + " into a bool format");
        EXPECT_EQ(e->getExceptionType(), "parseStringError");
        EXPECT_EQ(e->getSeverity(), "errorStop");
    }
}

// Leading blanks and trailing text are accepted, but text with no number at its start throws,
// where parseDouble gives 0.
TEST(StringUtility, ParseFloatReadsANumberOrThrows) {
    EXPECT_FLOAT_EQ(su::parseFloat("  2.5xyz"), 2.5f);
    EXPECT_FLOAT_EQ(su::parseFloat(u"-1e3"), -1000.0f);
    auto e = thrownBy([] { (void)su::parseFloat("abc"); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getMessage(), "Failed to parse: abc into a float format");
    EXPECT_EQ(e->getExceptionType(), "parseStringError");
    EXPECT_EQ(e->getSeverity(), "errorStop");
}

// A result of 0 can therefore mean either the number 0 or no number at all; a caller that needs to
// tell them apart has to check the text itself.
TEST(StringUtility, NumberParsersGiveZeroForNoNumberAndClampOutOfRange) {
    EXPECT_DOUBLE_EQ(su::parseDouble("3.25 m"), 3.25);
    EXPECT_EQ(su::parseDouble("m"), 0.0);
    EXPECT_EQ(su::parseInt(" -42x"), -42);
    EXPECT_EQ(su::parseInt("x1"), 0);
    EXPECT_EQ(su::parseInt("99999999999"), 2147483647);
    // The smallest int is written as a subtraction because 2147483648 by itself does not fit an
    // int.
    EXPECT_EQ(su::parseInt("-99999999999"), -2147483647 - 1);
    EXPECT_EQ(su::parseLong(u"123"), 123L);
    EXPECT_EQ(su::parseUInt64("18446744073709551615"), 18446744073709551615ull);
    EXPECT_EQ(su::parseUInt64(u"12abc"), 12u);
    EXPECT_EQ(su::parseUInt64("abc"), 0u);
}

// Sets the process's time zone for the lifetime of the object.
class ScopedTimeZone {
public:
    // TZ belongs to the whole process, so no other thread should be working with local time while
    // such an object lives.
    explicit ScopedTimeZone(const char* zone) {
        const char* previous = std::getenv("TZ");
        // The old value is copied before set runs, because changing the environment may invalidate
        // the pointer getenv returned.
        if (previous) saved_ = previous;
        set(zone);
    }
    // An empty string makes set remove the variable, which restores a TZ that was not there
    // before.
    ~ScopedTimeZone() { set(saved_ ? saved_->c_str() : ""); }
    // A copy would restore the zone a second time, at the end of its own lifetime.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    static void set(const char* zone) {
#ifdef _WIN32
        // On Windows, _putenv_s with an empty value removes the variable, so no separate branch is
        // needed as it is below.
        _putenv_s("TZ", zone);
        _tzset();
#else
        if (*zone)
            setenv("TZ", zone, 1);
        else
            unsetenv("TZ");
        // The C library keeps the zone it has read; tzset makes it read TZ again.
        tzset();
#endif
    }
    // Empty when TZ was not set at all.
    std::optional<std::string> saved_;
};

// In UTC the expected numbers can be checked by hand: 2004-01-15 is day 12432 after 1970-01-01,
// times 86400 gives 1074124800, and 10:20:30 adds 37230 seconds. The fraction .500 is dropped.
TEST(StringUtility, ParseDateTimeGivesLocalSecondsSince1970) {
    // The object needs a name: an unnamed temporary would restore the old zone at the end of this
    // statement.
    const ScopedTimeZone utc("UTC");
    EXPECT_EQ(su::parseDateTime("2004-01-15 10:20:30.500"), 1074162030);
    EXPECT_EQ(su::parseDateTime(u"2004-01-15 10:20:30"), 1074162030);
    EXPECT_EQ(su::parseDateTime("2004-01-15"), 1074124800);  // time fields unread count as 0
}

// The result is the number of fields stored. "[7-8]" stores 7, then fails on '-' where the format
// has ':', so it returns 1. A sign without digits stores nothing, and a number too large for 32
// bits is clamped.
TEST(StringUtility, ScanIntegersStopsAtTheFirstMismatch) {
    struct Case {
        const char* text;
        std::size_t read;
        std::int32_t a, b;
    };
    for (const Case& c : {Case{"[12:34]", 2, 12, 34}, Case{"[ 7: -8]", 2, 7, -8}, Case{"[7-8]", 1, 7, 0},
                          Case{"(7:8)", 0, 0, 0}, Case{"[+5:99999999999]", 2, 5, 2147483647}, Case{"[-:1]", 0, 0, 0}}) {
        // Zeroed for each case, so that a field the scan did not reach compares as 0.
        std::int32_t fields[2] = {0, 0};
        EXPECT_EQ(su::scanIntegers(c.text, "[%d:%d]", fields), c.read) << c.text;
        EXPECT_EQ(fields[0], c.a) << c.text;
        EXPECT_EQ(fields[1], c.b) << c.text;
    }
    std::int32_t fields[2] = {0, 0};
    EXPECT_EQ(su::scanIntegers(std::string_view("[1\0:2]", 6), "[%d:%d]", fields), 1u);  // a NUL ends the text
}

// Without a precision, or with a negative one, six decimals are written. 2.5 with none becomes
// "2", as an exact tie goes to the even digit. 1e300 has 301 digits before the point, then the
// point and six decimals, so a small fixed buffer would not do.
TEST(StringUtility, FormatsNumbersWithTheirFormats) {
    EXPECT_EQ(su::formatUInt64(18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(su::formatFloat(1.5f), "1.500000");
    EXPECT_EQ(su::formatDouble(-2.0), "-2.000000");
    EXPECT_EQ(su::formatDouble(3.14159, 2), "3.14");
    EXPECT_EQ(su::formatFloat(2.5f, 0), "2");
    EXPECT_EQ(su::formatDouble(1.0, -1), "1.000000");
    EXPECT_EQ(su::formatInt(-7), "-7");
    EXPECT_EQ(su::formatLong(1234567L), "1234567");
    EXPECT_EQ(su::formatIntWide(12), u"12");
    EXPECT_EQ(su::formatDoubleWide(0.5, 1), u"0.5");
    EXPECT_EQ(su::formatUInt64Wide(7), u"7");
    // The whole text, however long.
    EXPECT_EQ(su::formatDouble(1e300).size(), 301u + 7u);
}

// Empty search text is found at 0, while no match is nullopt, so position 0 and failure stay
// distinct. Wide positions count UTF-16 units.
TEST(StringUtility, FindHandlesEmptyAndShortTexts) {
    EXPECT_EQ(su::find("hello", "ll"), 2u);
    EXPECT_EQ(su::find("hello", ""), 0u);
    EXPECT_EQ(su::find("", "a"), std::nullopt);
    EXPECT_EQ(su::find("ab", "abc"), std::nullopt);
    EXPECT_EQ(su::find("hello", "x"), std::nullopt);
    EXPECT_EQ(su::find(u"h\u00E9llo", u"llo"), 2u);
}

// "aab" turns into "ab" and that into "b". Empty search text would match everywhere, so the text
// comes back unchanged.
TEST(StringUtility, ReplaceAllRepeatsUntilNoOccurrenceIsLeft) {
    EXPECT_EQ(su::replaceAll("a b  c", " ", "_"), "a_b__c");
    EXPECT_EQ(su::replaceAll("aab", "ab", "b"), "b");  // a new occurrence made by a replacement goes too
    EXPECT_EQ(su::replaceAll("xaaaay", "aa", "a"), "xay");
    EXPECT_EQ(su::replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(su::replaceAll(u"a-b-c", u"-", u""), u"abc");
}

// Repeating until none is left would never end here, since each replacement puts the searched text
// back; a single pass is made instead.
TEST(StringUtility, ReplaceAllWithAReplacementHoldingTheTextReplacesEachOnce) {
    EXPECT_EQ(su::replaceAll("a.b.c", ".", ".."), "a..b..c");
    EXPECT_EQ(su::replaceAll(u"xx", u"x", u"yxy"), u"yxyyxy");
}

// trimChar strips whole runs at both ends but leaves the middle, while stripQuotes takes at most
// one quote from each end: three quotes leave one, and a lone quote gives empty text.
TEST(StringUtility, CharacterOperations) {
    EXPECT_EQ(su::replaceChar("a,b,c", ',', ';'), "a;b;c");
    EXPECT_EQ(su::replaceChar(u"a,b", u',', u','), u"a,b");
    EXPECT_EQ(su::removeChar("a,b,,c", ','), "abc");
    EXPECT_EQ(su::trimChar("xxaxbxx", 'x'), "axb");
    EXPECT_EQ(su::trimChar("xxx", 'x'), "");
    EXPECT_EQ(su::stripQuotes("\"q\""), "q");
    EXPECT_EQ(su::stripQuotes("\"q"), "q");
    EXPECT_EQ(su::stripQuotes("\""), "");
    EXPECT_EQ(su::stripQuotes("\"\"\""), "\"");
}

// Empty text is encoded as "*", so a lone '*' decodes to empty text and not to a blank.
TEST(StringUtility, SpaceChecksAndEncoding) {
    EXPECT_TRUE(su::hasNoOuterSpaces("a b"));
    EXPECT_FALSE(su::hasNoOuterSpaces(""));
    EXPECT_FALSE(su::hasNoOuterSpaces(" a"));
    EXPECT_FALSE(su::hasNoOuterSpaces("a "));
    EXPECT_EQ(su::encodeSpaces(""), "*");
    EXPECT_EQ(su::encodeSpaces("a b "), "a*b*");
    EXPECT_EQ(su::decodeSpaces("*"), "");
    EXPECT_EQ(su::decodeSpaces("a*b*"), "a b ");
}

// The second argument is a set of separator characters, not one separator string: " ;" splits at a
// blank as well as at a semicolon.
TEST(StringUtility, SplitSkipsEmptyTokens) {
    EXPECT_EQ(su::split(",,a,,b,", ","), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(su::split("a b;c", " ;"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(su::split(",,,", ",").empty());
    EXPECT_EQ(su::split(u"one", u","), (std::vector<std::u16string>{u"one"}));
}

// Empty text is a valid name, and isValidLowerCaseText accepts capitals too.
TEST(StringUtility, NameAndLowerCaseTextValidation) {
    EXPECT_TRUE(su::isValidName(""));
    EXPECT_TRUE(su::isValidName("Menu 1 ~-_"));
    EXPECT_FALSE(su::isValidName("a.b"));
    EXPECT_TRUE(su::isValidLowerCaseText("Hello World!(=+)"));
    EXPECT_FALSE(su::isValidLowerCaseText("a.b"));
    EXPECT_FALSE(su::isValidLowerCaseText("a[b"));
}

TEST(StringUtility, EmailAddressValidation) {
    struct Case {
        const char* address;
        bool valid;
    };
    for (const Case& c : {Case{"someone@example.co", true}, Case{"Some.One@Example.Info", true}, Case{"a@b.abcd", true},
                          Case{"a@b.abcde", false}, Case{"a@b.c", false}, Case{"a.b@c", false}, Case{"ab.c", false},
                          Case{"a@[1.2.3.4]x.com", true}, Case{"a]@[b.com", false}, Case{"[a@b.com", false},
                          Case{"a b@c.com", false}, Case{"a@b..com", true}}) {
        EXPECT_EQ(su::isValidEmailAddress(c.address), c.valid) << c.address;
    }
}

}  // namespace
}  // namespace vexo
