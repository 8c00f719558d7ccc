/*
 * Checks how a code inside a name is turned into display text. The language code follows a hyphen;
 * the audio, subtitle and content codes follow a semicolon, so one name can carry both kinds.
 * Hand-made names test the parsing, and a pass over the tables tests the rows.
 */
#include "container/CodeTables.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo {
namespace {

// An empty expected text means that the lookup finds nothing.
struct NameCase {
    std::string name;
    std::u16string language, audio, subtitle, content;
};

// One space after the separator is skipped and two characters form the key. In "Re-Take - fr" the
// first hyphen gives "Ta", which matches no row, and the later hyphen is not tried.
TEST(CodeTables, LookupsFindTheCodesAfterTheFirstSeparator) {
    const NameCase cases[] = {
        {"Commentary - en;03", u"English", u"Director Commentary", u"Letterbox", u""},
        {"Main;02", u"", u"Primary Feature", u"Normal", u""},
        {"Re-Take - fr", u"", u"", u"", u""},  // the title's hyphen comes first
        {"- EN", u"", u"", u"", u""},          // codes are lower case
        {"x-en", u"English", u"", u"", u""},
        {"-en", u"English", u"", u"", u""},
        {"en", u"", u"", u"", u""},
        {"x;17", u"", u"Alternate Director Commentary", u"Children's Captions", u""},
        {";MO x", u"", u"", u"", u"Movie"},
        {"; MO", u"", u"", u"", u"Movie"},
        {"ab; ", u"", u"", u"", u""},  // a space and then the end: an empty key
        {"a; 0", u"", u"", u"", u""},  // a one-character key
        {std::string("x-e\0n", 5), u"", u"", u"", u""},  // a NUL ends the key
        {"-zu-xx", u"Zulu", u"", u"", u""},
        {"Film;TS", u"", u"", u"", u"Television Show"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = nameBytes(c.name);
        EXPECT_EQ(languageName(bytes), c.language);
        EXPECT_EQ(audioTypeName(bytes), c.audio);
        EXPECT_EQ(subtitleTypeName(bytes), c.subtitle);
        EXPECT_EQ(contentTypeName(bytes), c.content);
    }
}

TEST(CodeTables, NoBytesGiveNothing) {
    EXPECT_EQ(languageName({}), u"");
    EXPECT_EQ(audioTypeName({}), u"");
    EXPECT_EQ(subtitleTypeName({}), u"");
    EXPECT_EQ(contentTypeName({}), u"");
}

// Builds a name such as "Name-en" from each row and looks it up again, so two rows sharing a code
// under different names would fail.
TEST(CodeTables, EveryRowIsFoundByItsOwnCode) {
    auto check = [](std::span<const CodeRow> table, char separator, auto lookup) {
        for (const CodeRow& row : table) {
            std::string name = std::string("Name") + separator;
            for (char16_t c : row.code) name.push_back(static_cast<char>(c));
            EXPECT_EQ(lookup(nameBytes(name)), row.name) << name;
        }
    };
    // The loop in check() would pass on an empty or shortened table, so the row count is pinned
    // separately.
    EXPECT_EQ(languageTable().size(), 136u);
    check(languageTable(), '-', languageName);
    check(audioTypeTable(), ';', audioTypeName);
    check(subtitleTypeTable(), ';', subtitleTypeName);
    check(contentTypeTable(), ';', contentTypeName);
}

}  // namespace
}  // namespace vexo
