/*
 * Checks the exact bytes MenuChunkUtility writes for menu nodes and the errors it raises for nodes
 * it refuses. A test sets fields on a node, writes it and compares the result with bytes assembled
 * by hand through ChunkBytes or bytesOf. Going through writeChunk shows the bare chunk, while
 * writeMenu returns the finished bytes with a reserved prefix and even padding where they apply.
 * Refusals are run inside menuError, and their message texts are compared in full.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ChunkBytes.h"
#include "MenuTestSupport.h"
#include "menu/MenuChunkUtility.h"

namespace vexo {
namespace {

using test::add;
using test::ChunkBytes;
using test::menuError;

// Takes ints so that character literals and plain numbers can stand in one list. The cast keeps
// the low eight bits, so values should stay within 0 to 255.
std::vector<std::byte> bytesOf(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

// Uses writeChunk rather than writeMenu, so odd-sized chunks can be compared without a trailing
// pad byte.
std::vector<std::byte> chunkOf(const MenuNode& node) {
    ChunkBuffer buffer;
    MenuChunkUtility::writeChunk(node, buffer);
    return {buffer.data().begin(), buffer.data().end()};
}

TEST(MenuChunkWriter, MediaNodeIsTwelveBytes) {
    Media media;
    media.setObjectID(5);
    // Four tag bytes, a little-endian size and the ID make 4 + 4 + 4 = 12. The size field says 4
    // because it counts the payload and leaves out the eight header bytes.
    EXPECT_EQ(MenuChunkUtility::writeMenu(media), bytesOf({'M', 'D', 'I', 'A', 4, 0, 0, 0, 5, 0, 0, 0}));
}

TEST(MenuChunkWriter, MenuIsAlwaysWrittenWithVersionAndAZeroOffset) {
    VexoMediaManager root;
    root.setObjectID(1);
    // A nonzero offset is set on purpose: the expected bytes still hold i64(0), so the stored
    // value must not reach the output.
    root.setMenuOffset(0x1122334455667788LL);
    root.setMenuVersion(0);
    root.setStartingMenuID(10);
    root.setDefaultLanguage(u"en");
    auto expected = ChunkBytes("MENU").i64(0).raw("VER").i32(0).i32(1).i32(10).text(u"en").bytes();
    // The header takes 8 bytes, the offset 8, VER 3, the three integers 12 and the text 8, which
    // gives 39.
    ASSERT_EQ(expected.size(), 39u);
    expected.push_back(std::byte{0});  // an odd length is padded, the size inside stays odd
    EXPECT_EQ(MenuChunkUtility::writeMenu(root), expected);
}

TEST(MenuChunkWriter, ReservedPrefixComesFirst) {
    Media media;
    media.setObjectID(5);
    auto out = MenuChunkUtility::writeMenu(media, 3);
    ASSERT_EQ(out.size(), 16u);  // 3 + 12, padded to even
    EXPECT_EQ(std::vector<std::byte>(out.begin(), out.begin() + 3), bytesOf({0, 0, 0}));
    // The chunk starts directly after the three reserved bytes, with no alignment in between.
    EXPECT_EQ(out[3], std::byte{'M'});
    EXPECT_EQ(out[15], std::byte{0});
}

TEST(MenuChunkWriter, FieldsAreWrittenInChunkOrder) {
    ButtonMenu button;
    button.setObjectID(20);
    button.setOverlayID(1);
    button.setUpAction(2);
    button.setDownAction(3);
    button.setLeftAction(4);
    button.setRightAction(5);
    button.setSelectAction(6);
    button.setText(u"Ok");
    // The values 1 to 6 differ from each other, so two swapped fields would change the bytes.
    EXPECT_EQ(chunkOf(button),
              ChunkBytes("BMEN").i32(20).i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).text(u"Ok").bytes());

    VexoMediaMenu menu;
    menu.setObjectID(10);
    menu.setBackgroundVideoID(1);
    menu.setBackgroundAudioID(2);
    menu.setStartingMenuItemID(3);
    menu.setEndActionID(4);
    menu.setEntryActionID(5);
    menu.setMenuName(u"Main");
    menu.setMenuType(u"title");
    // The end action is 4 and the entry action 5, yet 5 is expected first. The type likewise
    // precedes the name, so the order of the setters above is not the order in the chunk.
    EXPECT_EQ(chunkOf(menu),
              ChunkBytes("WMEN").i32(10).i32(1).i32(2).i32(3).i32(5).i32(4).text(u"title").text(u"Main").bytes());

    MediaSource source;
    source.setObjectID(50);
    source.setFileSize(0x1FFFFFFFFLL);
    source.setFileOffset(0x123456789LL);
    source.setLocation(u"not carried");
    // The size field has 32 bits and comes out as 0xFFFFFFFF for a 33-bit size. The offset field
    // has 64 bits and carries 0x123456789 whole.
    EXPECT_EQ(chunkOf(source), ChunkBytes("MEDS").i32(50).u32(0xFFFFFFFFu).i64(0x123456789LL).bytes());
}

TEST(MenuChunkWriter, ChildrenFollowTheFieldsInsideTheSize) {
    Title title;
    title.setObjectID(60);
    title.setDefaultAudioTrack(u"01wb");
    // The chapter becomes a nested chunk after the title's own fields, and the title's size covers
    // it. The -1 and the empty text expected below belong to title fields this test leaves unset.
    add<Chapter>(title, 61).setTranslationLookupID(71);
    EXPECT_EQ(
        chunkOf(title),
        ChunkBytes("TITL").i32(60).i32(-1).text(u"01wb").text(u"").child(ChunkBytes("CHAP").i32(61).i32(71)).bytes());
}

TEST(MenuChunkWriter, LanguageMenusWriteTheEffectiveRootMenu) {
    LanguageMenus menus;
    menus.setObjectID(2);
    menus.setLanguageCode(u"en");
    // No root menu is set, so the starting menu 10 stands in for it and is written twice.
    menus.setStartingMenuID(10);
    EXPECT_EQ(chunkOf(menus), ChunkBytes("LGMN").i32(2).text(u"en").i32(10).i32(10).bytes());
}

TEST(MenuChunkWriter, TrackSectionsAreFramesOrRoundedMilliseconds) {
    MediaTrack audio;
    audio.setObjectID(9);
    audio.setTrackID(u"01wb");
    // 1.5 seconds become 1500 milliseconds. For the end time below, cutting off 1.6 would give 1
    // where 2 is expected.
    audio.setStartTime(1.5);
    audio.setEndTime(0.0016);  // 1.6 ms: rounded to the nearest millisecond
    audio.setStartFrame(77);   // not carried by an audio track
    EXPECT_EQ(chunkOf(audio),
              ChunkBytes("MEDT").i32(9).i32(-1).raw("01wb").i32(1500).i32(2).text(u"").i32(-1).text(u"").bytes());

    MediaTrack video;
    video.setObjectID(9);
    // The track ID decides which pair is written: with 00dc the frames 10 and 20 fill the slots
    // that held times for 01wb, and the start time of 5.0 is dropped.
    video.setTrackID(u"00dc");
    video.setStartFrame(10);
    video.setEndFrame(20);
    video.setStartTime(5.0);
    EXPECT_EQ(chunkOf(video),
              ChunkBytes("MEDT").i32(9).i32(-1).raw("00dc").i32(10).i32(20).text(u"").i32(-1).text(u"").bytes());
}

TEST(MenuChunkWriter, TracksOfAnUnknownKindAreNotWritten) {
    // Covers an empty ID, a number without a kind, an unknown kind and a kind without its number.
    for (std::u16string_view id : {u"", u"01", u"01xx", u"wb"}) {
        MediaTrack track;
        track.setTrackID(id);
        auto error = menuError([&] { MenuChunkUtility::writeMenu(track); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, "MenuChunkUtility::writeChunk Unhandled trackID : " + utf16ToUtf8(id) + "\n");
    }
}

TEST(MenuChunkWriter, ShortTrackCodesArePaddedWithZeros) {
    AudioSelectAction select;
    select.setObjectID(4);
    select.setTitleID(60);
    select.setTrackID(u"wb");
    // The explicit length 4 keeps the two zero bytes; built from the literal alone, the string
    // would end after "wb".
    EXPECT_EQ(chunkOf(select), ChunkBytes("ASAC").i32(4).i32(60).raw(std::string("wb\0\0", 4)).bytes());
}

TEST(MenuChunkWriter, MetaDataLeavesNoTrace) {
    auto plain = test::sampleTree(false);
    auto withMeta = test::sampleTree(true);
    // Equal output also means that no enclosing chunk size grew because of the metadata.
    EXPECT_EQ(MenuChunkUtility::writeMenu(*withMeta), MenuChunkUtility::writeMenu(*plain));
}

// Builds a base-class node that carries a tag but none of the fields a specific node class would
// add.
std::unique_ptr<MenuNode> plainNode(std::u16string_view tag) { return std::make_unique<MenuNode>(tag); }

TEST(MenuChunkWriter, NodesWithoutAChunkTypeFailTheWholeWrite) {
    struct Case {
        const char* name;
        std::unique_ptr<MenuNode> node;
        std::string message;
    };
    // Filled with push_back because a Case owns a unique_ptr and cannot be copied out of an
    // initializer list.
    std::vector<Case> cases;
    cases.push_back({"metadata kind outside the holder", std::make_unique<FrameRateMetaData>(),
                     "MenuChunkUtility::writeChunk Unhandled menuNode: FrameRateMetaData\n"});
    cases.push_back({"tag without class", plainNode(tags::MenuExternalTransitionAction),
                     "MenuChunkUtility::writeChunk Unhandled menuNode: MenuExternalTransitionAction\n"});
    cases.push_back({"unknown tag", plainNode(u"Widget"), "MenuChunkUtility::writeChunk Unhandled menuNode: Widget\n"});
    // Media is a tag the writer knows, but this object is not a Media, so a matching tag alone is
    // not enough.
    cases.push_back(
        {"tag of another class", plainNode(tags::Media), "MenuChunkUtility::writeChunk Unhandled menuNode: Media\n"});
    for (Case& c : cases) {
        // A new tree per case keeps the node added for one case out of the next. The node sits
        // deep in the tree, and its error must still end the write of the root.
        auto root = test::sampleTree();
        MenuNode& title = *root->getMedia()->getChild(1);
        title.addChild(std::move(c.node));
        auto error = menuError([&] { MenuChunkUtility::writeMenu(*root); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->message, c.message) << c.name;
    }
}

TEST(MenuChunkWriter, TextsTheReaderWouldRefuseAreNotWritten) {
    Translation translation;
    translation.setText(std::u16string(1025, u'x'));
    ChunkBuffer buffer;
    // Two bytes already in the buffer make leftovers visible: any part of the failed chunk would
    // push the length above 2.
    buffer.appendZeros(2);
    auto error = menuError([&] { MenuChunkUtility::writeChunk(translation, buffer); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "MenuChunkUtility::writeChunk Translation.text text size too large : 1025\n");
    EXPECT_EQ(buffer.length(), 2u);  // the caller's buffer is left as it was

    // 1024 units is the longest text accepted, and parsing the result back shows that the reader
    // takes it too.
    translation.setText(std::u16string(1024, u'x'));
    auto bytes = MenuChunkUtility::writeMenu(translation);
    std::size_t consumed = 0;
    auto back = MenuChunkUtility::parseChunk(bytes, consumed);
    EXPECT_EQ(static_cast<Translation&>(*back).getText().size(), 1024u);
}

TEST(MenuChunkWriter, TimesOutsideTheMillisecondRangeAreRefused) {
    // 3e6 seconds are 3e9 milliseconds, beyond the 32-bit limit of 2147483647, and -3e6 falls
    // below the lower limit. NaN compares false with everything, so a range check has to be
    // phrased to catch it.
    for (double seconds : {3e6, -3e6, std::numeric_limits<double>::quiet_NaN()}) {
        MediaTrack track;
        // An audio ID is needed here, since a video track writes frames and would not use the end
        // time.
        track.setTrackID(u"01wb");
        track.setEndTime(seconds);
        auto error = menuError([&] { MenuChunkUtility::writeMenu(track); });
        ASSERT_TRUE(error) << seconds;
        EXPECT_EQ(error->message, "MenuChunkUtility::writeChunk MediaTrack endTime out of range\n");
    }
}

TEST(MenuChunkWriter, NestingDeeperThanTheReaderTakesIsRefused) {
    // Builds a single chain in which the root counts as level one, so the loop adds levels - 1
    // nodes. The raw pointer walks down while the root keeps ownership.
    auto build = [](int levels) {
        auto root = std::make_unique<Action>();
        MenuNode* node = root.get();
        for (int i = 1; i < levels; ++i) node = &add<Action>(*node, i);
        return root;
    };
    // 64 levels pass and 65 fail, which pins the limit from both sides.
    EXPECT_FALSE(menuError([&] { MenuChunkUtility::writeMenu(*build(64)); }));
    auto error = menuError([&] { MenuChunkUtility::writeMenu(*build(65)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "MenuChunkUtility::writeChunk Action nested deeper than 64 levels\n");
}

}  // namespace
}  // namespace vexo
