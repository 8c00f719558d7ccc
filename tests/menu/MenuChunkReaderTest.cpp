/*
 * Checks how menu chunks become a tree of nodes, and how bad bytes are refused. Tests assemble
 * bytes with ChunkBytes, pass them through parse or straight to MenuChunkUtility, then compare
 * node fields or the exact error text caught by menuError. Offsets in the expected messages count
 * from the start of the outermost chunk: menuChunk() is 39 bytes long, an 8-byte header and 31
 * bytes of fields, so its first child begins at offset 39. Changing that helper's fields moves the
 * offsets expected here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChunkBytes.h"
#include "MenuTestSupport.h"
#include "menu/MenuChunkUtility.h"

namespace vexo {
namespace {

using test::ChunkBytes;
using test::menuChunk;
using test::menuError;

// The byte vector is gone when this returns while the tree lives on, so the tests also depend on
// nodes keeping their own copies of what was read.
std::unique_ptr<VexoMediaManager> parse(const ChunkBytes& chunk) {
    auto bytes = chunk.bytes();
    return MenuChunkUtility::parseMenu(bytes);
}

// The single child of a "MENU" chunk that holds the given chunk.
template <typename Node>
const Node& only(const VexoMediaManager& root) {
    // The result refers into root's tree, so a caller has to keep the owning pointer in a variable
    // while it reads the node.
    EXPECT_EQ(root.getChildCount(), 1u);
    auto* node = dynamic_cast<const Node*>(root.getChild(0));
    EXPECT_NE(node, nullptr);
    return *node;
}

// Sixteen is the 8-byte chunk header plus the 8-byte menu offset. With no "VER" at that place the
// bytes are taken as the id, and the menu version is reported as 0.
TEST(MenuChunkReader, MenuWithoutVersionReadsTheIdAtSixteen) {
    auto root = parse(ChunkBytes("MENU").i64(77).i32(5).i32(10).text(u"de"));
    EXPECT_EQ(root->getMenuVersion(), 0);
    EXPECT_EQ(root->getMenuOffset(), 77);
    EXPECT_EQ(root->getObjectID(), 5);
    EXPECT_EQ(root->getStartingMenuID(), 10);
    EXPECT_EQ(root->getDefaultLanguage(), u"de");
    EXPECT_EQ(root->getVersion(), u"1.0");
}

// "VER" takes bytes 16 to 18 and the version 19 to 22, which moves the id to 23.
TEST(MenuChunkReader, MenuWithVersionReadsTheIdAtTwentyThree) {
    auto root = parse(ChunkBytes("MENU").i64(0).raw("VER").i32(1).i32(5).i32(10).text(u"en"));
    EXPECT_EQ(root->getMenuVersion(), 1);
    EXPECT_EQ(root->getObjectID(), 5);
    EXPECT_EQ(root->getStartingMenuID(), 10);
    EXPECT_EQ(root->getDefaultLanguage(), u"en");

    // Only versions above the supported one are refused; a negative one is read and kept as it is.
    EXPECT_EQ(parse(menuChunk(-4))->getMenuVersion(), -4);
}

TEST(MenuChunkReader, NewerVersionIsAVersionError) {
    auto error = menuError([] { parse(menuChunk(2)); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->version);
    EXPECT_EQ(error->message, "The menu version: 2 exceeds the currently supported version: 1");
}

// The count is in bytes and is halved, rounding down, to get the units: 3 gives one unit, so the
// cursor moves 4 + 2 = 6. A count of zero or less gives an empty text and moves past the count
// alone, even when units follow, as with -8. 2048 bytes, or 1024 units, is the longest text
// accepted; the failure table below holds the refusal of 1025.
TEST(MenuChunkReader, TextFieldsOfEveryByteCount) {
    struct Case {
        std::int32_t byteCount;
        std::u16string units;  // written after the count
        std::u16string expected;
        std::size_t advance;
    };
    const Case cases[] = {
        {0, u"", u"", 4},     {-8, u"ab", u"", 4},
        {1, u"a", u"", 4},    {3, u"ab", u"a", 6},  // the odd byte is not skipped
        {4, u"ab", u"ab", 8}, {2048, std::u16string(1024, u'x'), std::u16string(1024, u'x'), 2052},
    };
    for (const Case& c : cases) {
        ByteWriter out;
        out.writeI32LE(c.byteCount);
        for (char16_t u : c.units) out.writeU16LE(u);
        ByteReader cursor(out.bytes());
        EXPECT_EQ(MenuChunkUtility::readTextField(cursor), c.expected) << c.byteCount;
        EXPECT_EQ(cursor.position(), c.advance) << c.byteCount;
    }
}

// The last two letters of the track code decide what the next two integers mean. For "wb" they are
// milliseconds, so 1500 becomes 1.5 seconds and the frames keep their defaults of 0 and -1. For
// "dc" and "sb" they are frame numbers and the times stay 0.
TEST(MenuChunkReader, TrackSectionsFollowTheTrackKind) {
    auto audio = parse(menuChunk().child(
        ChunkBytes("MEDT").i32(9).i32(3).raw("01wb").i32(1500).i32(3000).text(u"en").i32(70).text(u"audio")));
    const auto& a = only<MediaTrack>(*audio);
    EXPECT_EQ(a.getObjectID(), 9);
    EXPECT_EQ(a.getMediaSourceID(), 3);
    EXPECT_EQ(a.getTrackID(), u"01wb");
    EXPECT_DOUBLE_EQ(a.getStartTime(), 1.5);
    EXPECT_DOUBLE_EQ(a.getEndTime(), 3.0);
    EXPECT_EQ(a.getStartFrame(), 0);
    EXPECT_EQ(a.getEndFrame(), -1);
    EXPECT_EQ(a.getLanguageCode(), u"en");
    EXPECT_EQ(a.getTranslationLookupID(), 70);
    EXPECT_EQ(a.getType(), u"audio");

    for (const char* id : {"00dc", "03sb"}) {
        auto video = parse(menuChunk().child(
            ChunkBytes("MEDT").i32(9).i32(3).raw(id).i32(10).i32(20).text(u"").i32(-1).text(u"video")));
        const auto& v = only<MediaTrack>(*video);
        EXPECT_EQ(v.getStartFrame(), 10) << id;
        EXPECT_EQ(v.getEndFrame(), 20) << id;
        EXPECT_EQ(v.getStartTime(), 0.0) << id;
        EXPECT_EQ(v.getEndTime(), 0.0) << id;
    }
}

TEST(MenuChunkReader, TrackCodesEndAtAZeroByte) {
    // The explicit length of 4 keeps the zero byte and the "sb" after it in the string; built from
    // the literal alone it would end at the zero. The field still fills its four bytes in the
    // chunk, but the code read from it is just "0".
    auto root =
        parse(menuChunk().child(ChunkBytes("STAC").i32(4).i32(60).raw(std::string("0\0"
                                                                                  "sb",
                                                                                  4))));
    EXPECT_EQ(only<SubtitleSelectAction>(*root).getTrackID(), u"0");
    EXPECT_EQ(only<SubtitleSelectAction>(*root).getTitleID(), 60);
}

// All 32 bits set must give 4294967295, not -1. The file offset is a 64-bit field, tested with a
// value too large for 32 bits.
TEST(MenuChunkReader, MediaSourceSizeIsWidenedWithoutSign) {
    auto root = parse(menuChunk().child(ChunkBytes("MEDS").i32(4).u32(0xFFFFFFFFu).i64(0x123456789LL)));
    const auto& source = only<MediaSource>(*root);
    EXPECT_EQ(source.getFileSize(), 4294967295LL);
    EXPECT_EQ(source.getFileOffset(), 0x123456789LL);
}

// Almost every field gets its own number, so two fields read in the wrong order show up as a wrong
// value.
TEST(MenuChunkReader, NestedChunksBecomeChildrenInOrder) {
    ChunkBytes button("BMEN");
    button.i32(20).i32(53).i32(21).i32(22).i32(23).i32(24).i32(25).text(u"Play");
    // child() copies the bytes as they are at the call, so the button has to be complete before
    // the menu takes it, and the menu before the language chunk does.
    button.child(ChunkBytes("MREC").i32(30).i32(1).i32(2).i32(3).i32(4));
    button.child(ChunkBytes("ACTN").i32(31).child(ChunkBytes("PLY0").i32(32).i32(60).i32(61)));
    ChunkBytes menu("WMEN");
    menu.i32(10).i32(51).i32(52).i32(20).i32(31).i32(33).text(u"title").text(u"Main").child(button);
    auto root = parse(menuChunk().child(ChunkBytes("LGMN").i32(2).text(u"en").i32(10).i32(11).child(menu)));

    const auto& languages = only<LanguageMenus>(*root);
    EXPECT_EQ(languages.getLanguageCode(), u"en");
    EXPECT_EQ(languages.getStartingMenuID(), 10);
    EXPECT_EQ(languages.getRootMenuID(), 11);
    EXPECT_EQ(languages.getParent(), root.get());

    auto* screen = dynamic_cast<VexoMediaMenu*>(languages.getChild(0));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getBackgroundVideoID(), 51);
    EXPECT_EQ(screen->getBackgroundAudioID(), 52);
    EXPECT_EQ(screen->getStartingMenuItemID(), 20);
    EXPECT_EQ(screen->getEntryActionID(), 31);
    EXPECT_EQ(screen->getEndActionID(), 33);
    EXPECT_EQ(screen->getMenuType(), u"title");
    EXPECT_EQ(screen->getMenuName(), u"Main");

    auto* b = dynamic_cast<ButtonMenu*>(screen->getChild(0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getOverlayID(), 53);
    EXPECT_EQ(b->getUpAction(), 21);
    EXPECT_EQ(b->getDownAction(), 22);
    EXPECT_EQ(b->getLeftAction(), 23);
    EXPECT_EQ(b->getRightAction(), 24);
    EXPECT_EQ(b->getSelectAction(), 25);
    EXPECT_EQ(b->getText(), u"Play");
    ASSERT_EQ(b->getChildCount(), 2u);
    auto* area = dynamic_cast<MenuRectangle*>(b->getChild(0));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->getLeft(), 1);
    EXPECT_EQ(area->getTop(), 2);
    EXPECT_EQ(area->getWidth(), 3);
    EXPECT_EQ(area->getHeight(), 4);
    MenuNode* action = b->getChild(1);
    EXPECT_EQ(action->getTagName(), tags::Action);
    EXPECT_EQ(action->getParent(), b);
    auto* resume = dynamic_cast<PlayFromCurrentOffsetAction*>(action->getChild(0));
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(resume->getTitleID(), 60);
    EXPECT_EQ(resume->getMediaObjectID(), 61);
    EXPECT_EQ(resume->getParent(), action);
}

// The chunk takes 8 bytes of header and two 4-byte fields, 16 in all. The five bytes added behind
// it must be neither counted nor read as a child. The new node is attached to the given parent,
// and the returned reference is to that same node.
TEST(MenuChunkReader, ParseChunkReportsWhatTheChunkOccupies) {
    auto bytes = ChunkBytes("CHAP").i32(3).i32(71).bytes();
    bytes.resize(bytes.size() + 5);  // what follows is not the chunk's
    std::size_t consumed = 0;
    Title parent;
    MenuNode& chapter = MenuChunkUtility::parseChunk(parent, bytes, consumed);
    EXPECT_EQ(consumed, 16u);
    EXPECT_EQ(parent.getChild(0), &chapter);
    EXPECT_EQ(chapter.getParent(), &parent);
    EXPECT_EQ(static_cast<Chapter&>(chapter).getTranslationLookupID(), 71);
}

// The outermost MENU counts as level 1, so ids 2 to 64 make 63 nested actions and exactly 64
// levels.
TEST(MenuChunkReader, NestingUpToTheLimitIsRead) {
    ChunkBytes chain("ACTN");
    chain.i32(64);
    // Built from the inside out: each pass wraps the chain so far in a new action, whose size then
    // covers everything within it.
    for (int level = 63; level >= 2; --level) chain = ChunkBytes("ACTN").i32(level).child(chain);
    auto root = parse(menuChunk().child(chain));
    const MenuNode* node = root.get();
    int depth = 1;
    while (node->getChildCount() == 1) {
        node = node->getChild(0);
        ++depth;
    }
    EXPECT_EQ(depth, 64);
}

// The total includes the MENU, so this nests levels - 1 actions, each numbered with its own level.
ChunkBytes nestedActions(int levels) {
    ChunkBytes chain("ACTN");
    chain.i32(levels);
    for (int level = levels - 1; level >= 2; --level) chain = ChunkBytes("ACTN").i32(level).child(chain);
    return menuChunk().child(chain);
}

struct Failure {
    const char* name;
    std::vector<std::byte> bytes;
    std::string message;
    bool version = false;
};

std::vector<std::byte> cut(std::vector<std::byte> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Each case has one defect, and the message is compared whole, including its closing line break
// and the offset. For the deepest nesting, 65 levels hold 64 actions of 12 bytes of own data each,
// so the innermost starts at 39 + 63 × 12 = 795.
TEST(MenuChunkReader, MalformedChunksAreRefusedWithWhatAndWhere) {
    // Bytes left over inside a chunk are read as a child's header, which is why eight zeros are
    // reported as an unknown type. That type is four zero bytes, so the expected text is joined
    // from std::string parts; a plain literal would stop at the first of them.
    const std::vector<Failure> failures = {
        {"unknown chunk type", menuChunk().child(ChunkBytes("XYZW").i32(1)).bytes(),
         "MenuChunkUtility::parseChunk Unhandled chunk type : XYZW\n"},
        {"eight zero bytes after the fields", menuChunk().zeros(8).bytes(),
         std::string("MenuChunkUtility::parseChunk Unhandled chunk type : ") + std::string(4, '\0') + "\n"},
        {"unknown track kind",
         menuChunk()
             .child(ChunkBytes("MEDT").i32(9).i32(3).raw("01xx").i32(1).i32(2).text(u"").i32(-1).text(u""))
             .bytes(),
         "MenuChunkUtility::parseChunk Unhandled trackID : 01xx\n"},
        {"text of 1025 code units",
         menuChunk().child(ChunkBytes("TRAN").i32(7).textWithCount(2050, std::u16string(1025, u'x')).text(u"")).bytes(),
         "MenuChunkUtility::readTextField text size too large : 1025\n"},
        {"not a menu", ChunkBytes("MDIA").i32(5).bytes(),
         "MenuChunkUtility::parseMenu outermost chunk is MDIA, not MENU\n"},
        {"no header", cut(menuChunk().bytes(), 6),
         "MenuChunkUtility::parseChunk chunk header at offset 0 is cut short: 6 bytes left\n"},
        {"cut short", cut(menuChunk().bytes(), 30),
         "MenuChunkUtility::parseChunk chunk MENU at offset 0: size 31 runs past the end of the data (22 bytes "
         "left)\n"},
        {"child past its parent",
         menuChunk().child(ChunkBytes("MDIA").i32(3).child(ChunkBytes("TITL").size(40).i32(60))).bytes(),
         "MenuChunkUtility::parseChunk chunk TITL at offset 51: size 40 runs past the end of its enclosing chunk "
         "(4 bytes left)\n"},
        {"size past the data", menuChunk().size(0xFFFFFFF0u).bytes(),
         "MenuChunkUtility::parseChunk chunk MENU at offset 0: size 4294967280 runs past the end of the data "
         "(31 bytes left)\n"},
        {"child header cut short", menuChunk().raw("MDIA").bytes(),
         "MenuChunkUtility::parseChunk chunk header at offset 39 is cut short: 4 bytes left\n"},
        {"fields past the chunk", menuChunk().child(ChunkBytes("PLAY").i32(24).i32(60)).bytes(),
         "MenuChunkUtility::parseChunk chunk PLAY at offset 39: field mediaObjectID runs past the end of the "
         "chunk\n"},
        {"text past the chunk", menuChunk().child(ChunkBytes("TRAN").i32(7).textWithCount(10, u"ab")).bytes(),
         "MenuChunkUtility::readTextField text at offset 51: 10 bytes run past the end of the chunk\n"},
        {"menu without any fields", ChunkBytes("MENU").bytes(),
         "MenuChunkUtility::parseChunk chunk MENU at offset 0: field menuOffset runs past the end of the chunk\n"},
        {"nested too deep", nestedActions(65).bytes(),
         "MenuChunkUtility::parseChunk chunk ACTN at offset 795 is nested deeper than 64 levels\n"},
        {"newer version", menuChunk(7).bytes(), "The menu version: 7 exceeds the currently supported version: 1", true},
    };
    for (const Failure& f : failures) {
        auto error = menuError([&] { MenuChunkUtility::parseMenu(f.bytes); });
        ASSERT_TRUE(error) << f.name;
        EXPECT_EQ(error->message, f.message) << f.name;
        // The flag separates a menu that is too new from a malformed one; in this table only the
        // last case sets it.
        EXPECT_EQ(error->version, f.version) << f.name;
    }
}

// Unlike parseMenu, this returns a version above the supported one instead of refusing it, so 9
// comes back as 9. The form without "VER" gives 0.
TEST(MenuChunkReader, MenuVersionWithoutATree) {
    EXPECT_EQ(MenuChunkUtility::getMenuVersion(menuChunk(1).bytes()), 1);
    EXPECT_EQ(MenuChunkUtility::getMenuVersion(menuChunk(9).bytes()), 9);
    EXPECT_EQ(MenuChunkUtility::getMenuVersion(ChunkBytes("MENU").i64(0).i32(1).i32(-1).text(u"en").bytes()), 0);

    // At 27 bytes the version field at 19 to 22 is still whole, so it is the length itself that is
    // refused.
    auto small = menuError([] { MenuChunkUtility::getMenuVersion(cut(menuChunk().bytes(), 27)); });
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->version);
    EXPECT_EQ(small->message, "Chunk size too small to determine the version");

    // Zero padding brings this chunk to 32 bytes, as long as the accepted menu without a version
    // above, so the refusal comes from its type and not its size.
    auto other = menuError([] { MenuChunkUtility::getMenuVersion(ChunkBytes("MDIA").zeros(24).bytes()); });
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->version);
    EXPECT_EQ(other->message, "Could not parse menu chunk to determine the version");
}

// A read has to fit completely: four bytes at offset 1 end exactly at the fifth byte, at offset 2
// they would need a sixth and give nullopt. An offset already past the end, such as 9, gives
// nullopt too.
TEST(MenuChunkReader, LittleEndianReadsStayWithinTheData) {
    const std::vector<std::byte> data{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}, std::byte{5}};
    EXPECT_EQ(MenuChunkUtility::readUInt16(data, 3), 0x0504u);
    EXPECT_EQ(MenuChunkUtility::readUInt32(data, 1), 0x05040302u);
    EXPECT_EQ(MenuChunkUtility::readUInt32(data, 2), std::nullopt);
    EXPECT_EQ(MenuChunkUtility::readUInt64(data, 0), std::nullopt);
    EXPECT_EQ(MenuChunkUtility::readUInt16(data, 9), std::nullopt);
}

// Widening extends the sign, so byte 0x80 becomes 0xFF80. Narrowing keeps the low byte alone:
// 0xFF80 returns to 0x80, but 0x1234 becomes 0x34 and loses its upper half.
TEST(MenuChunkUtility, NarrowAndWideConvertOneUnitPerByte) {
    EXPECT_EQ(MenuChunkUtility::toWide("01wb"), u"01wb");
    EXPECT_EQ(MenuChunkUtility::toWide("\x80\xff"), std::u16string({char16_t(0xFF80), char16_t(0xFFFF)}));
    EXPECT_EQ(MenuChunkUtility::toNarrow(std::u16string({u'a', char16_t(0x1234), char16_t(0xFF80)})),
              std::string("a\x34\x80"));
}

}  // namespace
}  // namespace vexo
