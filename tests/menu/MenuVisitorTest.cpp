#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "menu/MenuVisitor.h"

namespace vexo {
namespace {

// Writes one line per event: "begin Tag depth", "field name", "children", "end Tag".
class RecordingVisitor final : public MenuVisitor {
public:
    void beginNode(const MenuNode& node, std::size_t depth) override {
        lines.push_back("begin " + utf16ToUtf8(node.getTagName()) + " " + std::to_string(depth));
    }
    void field(std::string_view name, const FieldValue& value) override {
        std::string line = "field ";
        line += name;
        if (const auto* text = std::get_if<std::u16string_view>(&value)) line.append("=").append(utf16ToUtf8(*text));
        if (const auto* number = std::get_if<std::int32_t>(&value)) line.append("=").append(std::to_string(*number));
        lines.push_back(line);
    }
    void beginChildren(const MenuNode&, std::size_t) override { lines.push_back("children"); }
    void endNode(const MenuNode& node, std::size_t) override { lines.push_back("end " + utf16ToUtf8(node.getTagName())); }
    std::vector<std::string> lines;
};

TEST(MenuVisitor, WalksNodesInPreOrderWithTheirStoredFields) {
    LanguageMenus menus;
    menus.setLanguageCode(u"en");
    menus.setStartingMenuID(10);
    test::add<VexoMediaMenu>(menus, 10);
    menus.addChild(std::make_unique<MenuNode>(tags::MenuExternalTransitionAction));

    RecordingVisitor visitor;
    visitMenu(menus, visitor);
    const std::vector<std::string> expected = {
        "begin LanguageMenus 0",
        "field languageCode=en",
        "field startingMenuID=10",
        "field rootMenuID=-1",  // stored, not the fallback
        "children",
        "begin VexoMediaMenu 1",
        "field backgroundVideoID=-1",
        "field backgroundAudioID=-1",
        "field startingMenuItemID=-1",
        "field endActionID=-1",
        "field entryActionID=-1",
        "field menuName=",
        "field menuType=",
        "children",
        "end VexoMediaMenu",
        "begin MenuExternalTransitionAction 1",
        "children",
        "end MenuExternalTransitionAction",
        "end LanguageMenus",
    };
    EXPECT_EQ(visitor.lines, expected);
}

}  // namespace
}  // namespace vexo
