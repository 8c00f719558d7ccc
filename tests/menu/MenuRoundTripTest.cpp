/*
 * Turns menu nodes into chunk bytes with MenuChunkUtility, parses them back and checks that
 * nothing the chunk carries was lost. A typed test runs once per node class: fill() gives the node
 * distinctive values, a child is hung below it, and the parsed copy is checked field by field and
 * then through compare(). Two further tests take whole menus through writeMenu and parseMenu and
 * compare both trees and bytes. Comparisons run with a capturing console sink, and an empty text
 * is part of passing.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "ChunkBytes.h"
#include "MenuTestSupport.h"
#include "menu/MenuChunkUtility.h"
#include "menu/MenuCompare.h"
#include "support/Console.h"

namespace vexo {
namespace {

// Fields the chunk does not carry: they come back with their defaults.
const std::set<std::pair<std::u16string_view, std::string_view>> kNotCarried = {
    {tags::VexoMediaManager, "version"}, {tags::VexoMediaManager, "menuOffset"},
    {tags::MediaSource, "location"},     {tags::MediaSource, "mediaType"},
    {tags::MediaTrack, "startTime"},     {tags::MediaTrack, "endTime"},  // a video track uses frames
};

// The key pairs tag and field name, so leaving out a name for one class does not leave it out for
// another.
bool carried(const MenuNode& node, const FieldDescriptor& field) {
    return !kNotCarried.contains({node.getTagName(), field.name});
}

// A value of its own for every field, shaped as the chunk can hold it.
void fill(MenuNode& node) {
    // Counts skipped fields too, so a field's value depends on its position in the class and
    // neighbours of one kind differ.
    int i = 0;
    for (const FieldDescriptor& field : node.nodeClass().fields) {
        ++i;
        // A skipped field keeps its default in the written node. That is what lets compare() at
        // the end of the typed test succeed although the chunk drops the field.
        if (!carried(node, field)) continue;
        std::u16string text = u"f" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u" \u00e9\u4e2d";
        switch (field.kind) {
        case FieldKind::Int32:
            field.set(node, FieldValue(field.name == "menuVersion" ? std::int32_t{1} : std::int32_t{1000 + 17 * i}));
            break;
        case FieldKind::Int64:
            // Both values catch a narrowed read. 0xFFFFFFF0 fits in 32 bits but turns negative if
            // taken as signed. For i = 1 the other value is 8589934597, and cutting it to 32 bits
            // would leave 5.
            field.set(node,
                      FieldValue(field.name == "fileSize" ? std::int64_t{0xFFFFFFF0} : (std::int64_t{i} << 33) + 5));
            break;
        // Halves are exact in binary, for example 2.5 for the first field, so equality does not
        // hang on rounding.
        case FieldKind::Double: field.set(node, FieldValue(1.5 + i)); break;
        case FieldKind::Text:
            if (field.name == "trackID" || field.name == "TrackID") text = u"03dc";
            field.set(node, FieldValue(std::u16string_view(text)));
            break;
        // Array fields stay at their default, and the test then expects that default back.
        case FieldKind::U16Array: break;
        }
    }
}

template <typename Node>
class MenuRoundTrip : public ::testing::Test {};

using ChunkClasses =
    ::testing::Types<VexoMediaManager, LanguageMenus, VexoMediaMenu, ButtonMenu, MenuRectangle, PlayAction,
                     PlayFromCurrentOffsetAction, MenuTransitionAction, ButtonTransitionAction, Media, MediaSource,
                     MediaTrack, Action, SubtitleSelectAction, AudioSelectAction, MenuTracks, Title, Chapter,
                     TranslationTable, TranslationLookup, Translation>;
TYPED_TEST_SUITE(MenuRoundTrip, ChunkClasses);

TYPED_TEST(MenuRoundTrip, EveryCarriedFieldComesBack) {
    TypeParam node;
    node.setObjectID(4242);
    fill(node);
    // A child of a class this class holds, so that the comparison looks at it too.
    const auto& rules = node.nodeClass().children.rules;
    // A class without child rules still gets a child, a Chapter, so the nesting of chunks is
    // tested for all classes in the list.
    auto child = rules.empty() ? std::make_unique<Chapter>() : findNodeClass(rules.front().tag)->create();
    child->setObjectID(7);
    fill(*child);
    node.addChild(std::move(child));

    ChunkBuffer buffer;
    MenuChunkUtility::writeChunk(node, buffer);
    std::size_t consumed = 0;
    auto back = MenuChunkUtility::parseChunk(buffer.data(), consumed);
    // The parser must use up exactly what the writer produced; a smaller count would make a reader
    // of sibling chunks start in the wrong place.
    EXPECT_EQ(consumed, buffer.length());

    auto* typed = dynamic_cast<TypeParam*>(back.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->getTagName(), node.getTagName());
    EXPECT_EQ(typed->getObjectID(), 4242);
    // Supplies the defaults expected for fields that the chunk does not carry.
    TypeParam fresh;
    for (const FieldDescriptor& field : node.nodeClass().fields) {
        FieldValue expected = carried(node, field) ? field.get(node) : field.get(fresh);
        EXPECT_TRUE(fieldValuesEqual(field.get(*typed), expected)) << field.name;
    }
    ASSERT_EQ(typed->getChildCount(), 1u);
    EXPECT_EQ(typed->getChild(0)->getObjectID(), 7);
    EXPECT_EQ(typed->getChild(0)->getParent(), typed);

    CapturingConsoleSink console;
    // Installed after the parse, so the text checked below is what compare() itself prints.
    ScopedConsoleSink scope(&console);
    EXPECT_TRUE(node.compare(*typed));
    EXPECT_EQ(console.text(), "");
}

TEST(MenuTreeRoundTrip, TreeWithEveryChunkTypeReadsBackEqual) {
    auto written = MenuChunkUtility::writeMenu(*test::sampleTree(true));
    auto back = MenuChunkUtility::parseMenu(written);

    CapturingConsoleSink console;
    ScopedConsoleSink scope(&console);
    // The metadata branch does not come back; everything else does.
    EXPECT_TRUE(compareTrees(*test::sampleTree(false), *back));
    EXPECT_EQ(console.text(), "");

    // Written again, the tree gives the same bytes: audio times survive their trip through milliseconds.
    EXPECT_EQ(MenuChunkUtility::writeMenu(*back), written);
    auto* audio = dynamic_cast<MediaTrack*>(back->findById(64));
    ASSERT_NE(audio, nullptr);
    EXPECT_NEAR(audio->getEndTime(), 40.002, 1e-9);
}

TEST(MenuTreeRoundTrip, MenuWithoutVersionComesBackInTheFormWithVersion) {
    // The older layout goes straight from the 64-bit value to the next field, with no VER marker
    // between them.
    auto original =
        test::ChunkBytes("MENU").i64(0).i32(1).i32(10).text(u"en").child(test::ChunkBytes("MDIA").i32(3)).bytes();
    auto first = MenuChunkUtility::parseMenu(original);
    ASSERT_EQ(first->getMenuVersion(), 0);

    auto written = MenuChunkUtility::writeMenu(*first);
    EXPECT_EQ(MenuChunkUtility::getMenuVersion(written), 0);
    auto expected = test::ChunkBytes("MENU")
                        .i64(0)
                        .raw("VER")
                        .i32(0)
                        .i32(1)
                        .i32(10)
                        .text(u"en")
                        .child(test::ChunkBytes("MDIA").i32(3))
                        .bytes();
    // The writer ends this menu with one zero byte that the chunk builder does not add.
    expected.push_back(std::byte{0});
    EXPECT_EQ(written, expected);

    auto second = MenuChunkUtility::parseMenu(written);
    EXPECT_EQ(second->getMenuVersion(), 0);
    EXPECT_TRUE(first->compare(*second));
}

}  // namespace
}  // namespace vexo
