/*
 * Checks the order in which visitMenu reports a menu tree and the JSON that is made from such a
 * walk. RecordingVisitor turns the events into text lines, so a whole walk can be compared with a
 * list. The JSON tests work on two levels: writeJsonValue formats single values, and
 * JsonMenuWriter, itself driven by visitMenu, lays out nested nodes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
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
    // Text and 32-bit integers are recorded with their value. For other kinds the line holds the
    // name alone, so a walk over them checks order but not content.
    void field(std::string_view name, const FieldValue& value) override {
        std::string line = "field ";
        line += name;
        if (const auto* text = std::get_if<std::u16string_view>(&value)) line.append("=").append(utf16ToUtf8(*text));
        if (const auto* number = std::get_if<std::int32_t>(&value)) line.append("=").append(std::to_string(*number));
        lines.push_back(line);
    }
    void beginChildren(const MenuNode&, std::size_t) override { lines.push_back("children"); }
    void endNode(const MenuNode& node, std::size_t) override {
        lines.push_back("end " + utf16ToUtf8(node.getTagName()));
    }
    std::vector<std::string> lines;
};

// A node's fields come before its children, and a child's end comes before its parent's. The
// object ID 10 does not appear, because it is not reported as a field. The children event is sent
// for a node without children as well, as the inner nodes show.
TEST(MenuVisitor, WalksNodesInPreOrderWithTheirStoredFields) {
    LanguageMenus menus;
    menus.setLanguageCode(u"en");
    menus.setStartingMenuID(10);
    test::add<VexoMediaMenu>(menus, 10);
    // A plain MenuNode that has just a tag: it must still be walked, with no field lines between
    // its begin and its end.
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

// Uses a new stream for each value, so formatting state cannot pass from one check to the next.
std::string jsonOf(const FieldValue& value) {
    std::ostringstream out;
    writeJsonValue(out, value);
    return out.str();
}

// The rows sit on both sides of each change of form: 0.0001 is written out while 0.00001 becomes
// 1e-05, and 1e14 is written out while 1e15 is not. Whole numbers keep a ".0", so they still read
// as doubles. NaN and infinity become null, as JSON has no literal for them.
TEST(MenuJson, NumbersAreTheShortestFormThatReadsBack) {
    const std::pair<double, const char*> doubles[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.5, "1.5"},
        {3.0, "3.0"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1e-7, "1e-07"},
        {3 * 1e-5, "3.0000000000000004e-05"},
        {1.0 / 3, "0.3333333333333333"},
        {123456789.125, "123456789.125"},
        {1e14, "100000000000000.0"},
        {1e15, "1e+15"},
        {1.5e20, "1.5e+20"},
        {-2.25, "-2.25"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [value, text] : doubles) EXPECT_EQ(jsonOf(value), text) << value;
    EXPECT_EQ(jsonOf(std::int32_t{-7}), "-7");
    // 2 to the power of 40, which does not fit in 32 bits.
    EXPECT_EQ(jsonOf(std::int64_t{1} << 40), "1099511627776");
    const std::uint16_t array[] = {1, 65535};
    // A single value is written compactly on one line; the indented form with one element per line
    // belongs to JsonMenuWriter. 65535 would show up as -1 if the elements were taken as signed.
    EXPECT_EQ(jsonOf(std::span<const std::uint16_t>(array)), "[1,65535]");
    EXPECT_EQ(jsonOf(std::span<const std::uint16_t>()), "[]");
    // Control characters escaped, the rest as UTF-8; an unpaired surrogate as U+FFFD.
    EXPECT_EQ(jsonOf(std::u16string_view(u"a\x01\x7f\b\f\n\r\t\"\\\u00fc\U0001F600\xD800")),
              "\"a\\u0001\x7f\\b\\f\\n\\r\\t\\\"\\\\\u00fc\U0001F600\uFFFD\"");
}

TEST(MenuJson, TheWriterIndentsEveryLevelAndEveryArrayElement) {
    MetaData root;
    root.setObjectID(1);
    auto& quantizer = test::add<QuantizerMetaData>(root, 2);
    const std::uint16_t distribution[] = {4, 5};
    quantizer.setQuantizerDistribution(distribution);
    quantizer.setText(u"q");
    // Node 3 lies below node 2, and node 4 is added to the root afterwards. The writer therefore
    // has to come back up two levels, close the inner array and still place the comma between
    // nodes 2 and 4.
    test::add<QuantizerMetaData>(quantizer, 3);
    test::add<QuantizerMetaData>(root, 4);

    std::ostringstream out;
    JsonMenuWriter writer(out);
    visitMenu(root, writer);
    // The exact text is compared: empty arrays stay on one line as [], and no line break follows
    // the last brace.
    EXPECT_EQ(out.str(),
              "{\n"
              "  \"tag\": \"MetaData\",\n"
              "  \"objectID\": 1,\n"
              "  \"version\": \"1.0\",\n"
              "  \"children\": [\n"
              "    {\n"
              "      \"tag\": \"QuantizerMetaData\",\n"
              "      \"objectID\": 2,\n"
              "      \"text\": \"q\",\n"
              "      \"quantizerDistribution\": [\n"
              "        4,\n"
              "        5\n"
              "      ],\n"
              "      \"children\": [\n"
              "        {\n"
              "          \"tag\": \"QuantizerMetaData\",\n"
              "          \"objectID\": 3,\n"
              "          \"text\": \"\",\n"
              "          \"quantizerDistribution\": [],\n"
              "          \"children\": []\n"
              "        }\n"
              "      ]\n"
              "    },\n"
              "    {\n"
              "      \"tag\": \"QuantizerMetaData\",\n"
              "      \"objectID\": 4,\n"
              "      \"text\": \"\",\n"
              "      \"quantizerDistribution\": [],\n"
              "      \"children\": []\n"
              "    }\n"
              "  ]\n"
              "}");
}

}  // namespace
}  // namespace vexo
