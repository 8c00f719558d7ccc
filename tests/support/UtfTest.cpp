/*
 * Checks that text survives the trip between UTF-16 and UTF-8, and that malformed input turns into
 * U+FFFD.
 */
#include "support/Utf.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(Utf, RoundTripsEveryPlane) {
    const std::u16string wide = u"a\u00e9\u4e2d\U0001F600z";
    EXPECT_EQ(utf16ToUtf8(wide), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z");
    EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(wide)), wide);
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8ToUtf16("\xC3"), u"\uFFFD");            // cut off
    EXPECT_EQ(utf8ToUtf16("\xC0\x80"), u"\uFFFD\uFFFD");  // overlong
    // Two literals, because a hex escape takes in every hex digit after it and "a" is one.
    EXPECT_EQ(utf8ToUtf16("\xFF"
                          "a"),
              u"\uFFFDa");
}

}  // namespace
}  // namespace vexo
