/*
 * Checks the lookups that read a two-character code out of a stream's name, and the step from
 * two-letter to three-letter language codes. Languages are looked for after the first '-', and
 * audio, subtitle and content types after the first ';', so one name can answer several lookups. A
 * code that is not found gives an empty string from the name lookups and nullopt from
 * threeLetterLanguageCode().
 */
#include "container/CodeTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {
namespace {

// A name and what each of the four lookups must make of it; an empty string means that lookup
// finds nothing.
struct NameCase {
    std::string name;
    std::u16string language, audio, subtitle, content;
};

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
        {"ab; ", u"", u"", u"", u""},                    // a space and then the end: an empty key
        {"a; 0", u"", u"", u"", u""},                    // a one-character key
        {std::string("x-e\0n", 5), u"", u"", u"", u""},  // a NUL ends the key
        {"-zu-xx", u"Zulu", u"", u"", u""},
        {"Film;TS", u"", u"", u"", u"Television Show"},
    };
    // Every name goes through all four lookups, because the tables after ';' share codes: "02" is
    // both an audio type and a subtitle type.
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

TEST(CodeTables, EveryRowIsFoundByItsOwnCode) {
    // Puts each row's code behind "Name", as in "Name-en". "Name" holds neither separator, so the
    // added one is the first. Two rows with the same code but different names could not both pass.
    auto check = [](auto table, char separator, auto lookup) {
        for (const auto& row : table) {
            std::string name = std::string("Name") + separator;
            for (char16_t c : row.code) name.push_back(static_cast<char>(c));
            EXPECT_EQ(lookup(nameBytes(name)), row.name) << name;
        }
    };
    // Pins the number of rows, so adding or dropping a language means changing this number too.
    EXPECT_EQ(languageTable().size(), 136u);
    check(languageTable(), '-', languageName);
    check(audioTypeTable(), ';', audioTypeName);
    check(subtitleTypeTable(), ';', subtitleTypeName);
    check(contentTypeTable(), ';', contentTypeName);
}

// Every language of the table has its three-letter form, but the one that has none.
TEST(CodeTables, LanguagesHaveTheirThreeLetterForms) {
    for (const LanguageRow& row : languageTable()) {
        const std::string code(row.code.begin(), row.code.end());
        SCOPED_TRACE(code);
        if (code == "sh") {  // Serbo-Croatian
            EXPECT_EQ(threeLetterLanguageCode(code), std::nullopt);
            continue;
        }
        // Stops the test here, as the checks below only make sense for a form of three letters.
        ASSERT_EQ(row.threeLetter.size(), 3u);
        EXPECT_TRUE(
            std::all_of(row.threeLetter.begin(), row.threeLetter.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
        EXPECT_EQ(threeLetterLanguageCode(code), row.threeLetter);
    }
}

TEST(CodeTables, ThreeLetterFormsOfCodes) {
    // Older and newer codes of one language share a form, such as "iw" and "he". Capitals, unknown
    // codes and codes of any length but two give nothing.
    const struct {
        std::string_view code;
        std::optional<std::string_view> threeLetter;
    } cases[] = {
        {"en", "eng"},        {"de", "ger"},      {"zh", "chi"},       {"zu", "zul"},         {"iw", "heb"},
        {"he", "heb"},        {"in", "ind"},      {"id", "ind"},       {"ji", "yid"},         {"yi", "yid"},
        {"jw", "jav"},        {"jv", "jav"},      {"mo", "rum"},       {"ro", "rum"},         {"EN", std::nullopt},
        {"xx", std::nullopt}, {"", std::nullopt}, {"e", std::nullopt}, {"eng", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(threeLetterLanguageCode(c.code), c.threeLetter) << c.code;
}

}  // namespace
}  // namespace vexo
