/*
 * Pins down how menu nodes behave in memory, without any chunk being written or read. The tests
 * first compare the class registry with the nodes it creates, then cover default values, ids,
 * copied values, child links, searches and destruction. Small cases build their own nodes, while
 * the search tests start from the shared sample tree, whose ids are fixed and can be named here.
 * Ids from constructors come out of one counter shared by the whole process, so those are checked
 * only relative to its current value.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "MenuTestSupport.h"
#include "menu/MenuNodes.h"
#include "menu/MetaDataNodes.h"

namespace vexo {
namespace {

TEST(MenuNode, EveryClassCarriesItsOwnTagAndDescription) {
    // A class added to or removed from the registry changes this number. The assertion stops the
    // test before the loop when the list is not the expected one.
    ASSERT_EQ(allNodeClasses().size(), 41u);
    for (const NodeClass* nodeClass : allNodeClasses()) {
        auto node = nodeClass->create();
        EXPECT_EQ(node->getTagName(), nodeClass->tag);
        // Addresses are compared, not contents: a node and the tag lookup must both lead to the
        // one descriptor in the list.
        EXPECT_EQ(&node->nodeClass(), nodeClass);
        EXPECT_EQ(findNodeClass(nodeClass->tag), nodeClass);
        EXPECT_EQ(node->getChildCount(), 0u);
    }
    // These tags exist as constants but have no registered class, so the lookup gives null and a
    // caller has to check before calling create.
    EXPECT_EQ(findNodeClass(tags::MenuExternalTransitionAction), nullptr);
    EXPECT_EQ(findNodeClass(tags::MediaSourceExternal), nullptr);
    EXPECT_EQ(findNodeClass(tags::FileIDMetaData), nullptr);
}

TEST(MenuNode, FreshNodesHoldTheirDefaults) {
    MediaTrack track;
    EXPECT_EQ(track.getStartFrame(), 0);
    // The end frame starts at -1 while the start frame starts at 0, so an unset end differs from
    // an end at frame 0.
    EXPECT_EQ(track.getEndFrame(), -1);
    EXPECT_EQ(track.getStartTime(), 0.0);
    EXPECT_EQ(track.getEndTime(), 0.0);
    EXPECT_EQ(track.getMediaSourceID(), -1);
    EXPECT_EQ(track.getTranslationLookupID(), -1);
    EXPECT_EQ(track.getTrackID(), u"");

    VexoMediaManager root;
    EXPECT_EQ(root.getVersion(), u"1.0");
    EXPECT_EQ(root.getMenuVersion(), 1);
    EXPECT_EQ(root.getMenuOffset(), 0);
    EXPECT_EQ(root.getStartingMenuID(), -1);

    MenuRectangle area;
    EXPECT_EQ(area.getTop(), -1);
    EXPECT_EQ(area.getHeight(), -1);
    EXPECT_EQ(MetaData().getVersion(), u"1.0");
    EXPECT_EQ(FrameTypeMetaData().getIFrameCount(), 0);
    EXPECT_EQ(QuantizerMetaData().getQuantizerDistributionCount(), 0);
    EXPECT_EQ(ButtonMenu().getDownAction(), -1);
}

TEST(MenuNode, ConstructorsTakeConsecutiveIdsFromTheCounter) {
    // Peeking takes no id. If it gives 5, the nodes get 5 and 6 and the next peek gives 7; a node
    // constructed in between would break the sequence.
    std::int32_t next = MenuNode::peekNextObjectID();
    Media first;
    Title second;
    EXPECT_EQ(first.getObjectID(), next);
    EXPECT_EQ(second.getObjectID(), next + 1);
    EXPECT_EQ(MenuNode::peekNextObjectID(), next + 2);
}

TEST(MenuNode, SettersKeepTheirOwnCopy) {
    Translation translation;
    std::u16string text = u"Hallo";
    translation.setText(text);
    // Changes the caller's buffer after the call. A node that kept only a view would now return
    // "Xallo".
    text[0] = u'X';
    EXPECT_EQ(translation.getText(), u"Hallo");

    QuantizerMetaData quantizer;
    std::vector<std::uint16_t> values{1, 2, 3};
    quantizer.setQuantizerDistribution(values);
    values[0] = 9;
    ASSERT_EQ(quantizer.getQuantizerDistributionCount(), 3);
    EXPECT_EQ(quantizer.getQuantizerDistribution()[0], 1);
}

TEST(MenuNode, RootMenuFallsBackToTheStartingMenu) {
    LanguageMenus menus;
    menus.setStartingMenuID(7);
    EXPECT_EQ(menus.getRootMenuID(), 7);
    // The getter answers 7 from the starting menu, but the stored field stays at -1, so reading
    // never writes the fallback back.
    EXPECT_EQ(menus.storedRootMenuID(), -1);
    menus.setRootMenuID(9);
    EXPECT_EQ(menus.getRootMenuID(), 9);
}

TEST(MenuNode, ChildrenAreKeptInOrderWithTheirParent) {
    Media media;
    auto& a = test::add<Title>(media, 1);
    auto& b = test::add<MenuTracks>(media, 2);
    ASSERT_EQ(media.getChildCount(), 2u);
    EXPECT_EQ(media.getChild(0), &a);
    EXPECT_EQ(media.getChild(1), &b);
    EXPECT_EQ(a.getParent(), &media);
    EXPECT_EQ(media.getChild(2), nullptr);
    // The largest index catches a bounds check written as index + 1, which would wrap to 0 and
    // pass.
    EXPECT_EQ(media.getChild(static_cast<std::size_t>(-1)), nullptr);
}

TEST(MenuNode, SearchesWalkInPreOrder) {
    auto root = test::sampleTree();
    // The node itself first, before any child with the same id.
    EXPECT_EQ(root->findById(1), root.get());
    // The first in pre-order wins: a second node with id 20, deeper and later, is not returned.
    test::add<Chapter>(*root->getChild(1), 20);
    MenuNode* found = root->findById(20);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getTagName(), tags::ButtonMenu);
    // With the id's first node of another tag there is no result, although a later node would match.
    EXPECT_EQ(root->findByIdAndTag(20, tags::Chapter), nullptr);
    EXPECT_EQ(root->findByIdAndTag(20, tags::ButtonMenu), found);
    EXPECT_EQ(root->findById(999), nullptr);

    // Tracks 51 to 53 lie under MenuTracks 40, 63 and 64 under Title 60, and 65 under Chapter 61,
    // so this order shows a walk through all depths.
    std::vector<MenuNode*> tracks;
    root->getDescendantsByTagName(tags::MediaTrack, tracks);
    std::vector<std::int32_t> ids;
    for (MenuNode* t : tracks) ids.push_back(t->getObjectID());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{51, 52, 53, 63, 64, 65}));

    // Unlike findById, the descendant search leaves out the node it starts from.
    std::vector<MenuNode*> self;
    root->getDescendantsByTagName(tags::VexoMediaManager, self);
    EXPECT_TRUE(self.empty());

    auto direct = root->getChildrenByTagName(tags::LanguageMenus);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0]->getObjectID(), 2);
}

TEST(MenuNode, RootFindsItsMediaAndLanguageMenus) {
    auto root = test::sampleTree();
    // The second LanguageMenus comes after the media and the translation table, so the result must
    // gather matches that are not neighbours.
    test::add<LanguageMenus>(*root, 90);
    ASSERT_NE(root->getMedia(), nullptr);
    EXPECT_EQ(root->getMedia()->getObjectID(), 3);
    auto languages = root->getLanguageMenus();
    ASSERT_EQ(languages.size(), 2u);
    EXPECT_EQ(languages[0]->getObjectID(), 2);
    EXPECT_EQ(languages[1]->getObjectID(), 90);
    EXPECT_EQ(VexoMediaManager().getMedia(), nullptr);
}

// Counts its destructions so that the test sees every node go exactly once.
class CountedNode : public MenuNode {
public:
    // The counter is held by reference and has to outlive every node that counts into it.
    explicit CountedNode(int& destroyed) : MenuNode(u"Counted"), destroyed_(destroyed) {}
    ~CountedNode() override { ++destroyed_; }

private:
    int& destroyed_;
};

TEST(MenuNode, DestroyingTheRootDestroysEveryNodeOnce) {
    // Declared outside the block, so it can still be read after the root has gone at the closing
    // brace.
    int destroyed = 0;
    {
        auto root = std::make_unique<CountedNode>(destroyed);
        auto& a = root->addChild(std::make_unique<CountedNode>(destroyed));
        a.addChild(std::make_unique<CountedNode>(destroyed));
        a.addChild(std::make_unique<CountedNode>(destroyed));
        root->addChild(std::make_unique<CountedNode>(destroyed));
    }
    // The root, its two children and the two grandchildren make five. A leaked node would leave
    // the count lower.
    EXPECT_EQ(destroyed, 5);
}

}  // namespace
}  // namespace vexo
