// vexo menu: the whole menu tree of a file, every node with every field; as an indented tree for people
// or as JSON. Both are back ends of one walk over the nodes' field descriptions.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.h"
#include "menu/MenuVisitor.h"
#include "support/MenuFile.h"
#include "support/Utf.h"

namespace vexo::cli {

namespace {

using Json = nlohmann::ordered_json;

struct MenuOptions {
    std::string file;
    bool json = false;
};

// Texts as UTF-8, numbers as numbers (times are in seconds already), arrays as arrays of numbers.
Json toJson(const FieldValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::u16string_view>) {
                return utf16ToUtf8(v);
            } else if constexpr (std::is_same_v<T, std::span<const std::uint16_t>>) {
                return Json(std::vector<std::uint16_t>(v.begin(), v.end()));
            } else {
                return v;
            }
        },
        value);
}

// {"tag", "objectID", <fields>, "children": [...]} for every node.
class JsonDump final : public MenuVisitor {
public:
    void beginNode(const MenuNode& node, std::size_t) override {
        Json object = Json::object();
        object["tag"] = utf16ToUtf8(node.getTagName());
        object["objectID"] = node.getObjectID();
        open_.push_back(std::move(object));
    }
    void field(std::string_view name, const FieldValue& value) override { open_.back()[std::string(name)] = toJson(value); }
    void beginChildren(const MenuNode&, std::size_t) override { open_.back()["children"] = Json::array(); }
    void endNode(const MenuNode&, std::size_t) override {
        Json done = std::move(open_.back());
        open_.pop_back();
        if (open_.empty()) {
            root_ = std::move(done);
        } else {
            open_.back()["children"].push_back(std::move(done));
        }
    }
    [[nodiscard]] const Json& root() const { return root_; }

private:
    std::vector<Json> open_;  // the nodes begun and not yet ended, innermost last
    Json root_;
};

// One line per node, indented two spaces per level: the tag, then objectID and every field as name=value
// (texts quoted and escaped as in JSON).
class TextDump final : public MenuVisitor {
public:
    explicit TextDump(std::ostream& out) : out_(out) {}
    void beginNode(const MenuNode& node, std::size_t depth) override {
        out_ << std::string(2 * depth, ' ') << utf16ToUtf8(node.getTagName()) << " objectID=" << node.getObjectID();
    }
    void field(std::string_view name, const FieldValue& value) override {
        out_ << ' ' << name << '=' << toJson(value).dump();
    }
    void beginChildren(const MenuNode&, std::size_t) override { out_ << '\n'; }
    void endNode(const MenuNode&, std::size_t) override {}

private:
    std::ostream& out_;
};

int runMenu(const MenuOptions& options) {
    const MenuFile menu = loadMenuFile(options.file);
    if (!menu.tree) return reportFailure(options.file, menu.error);
    std::ostringstream out;
    if (options.json) {
        JsonDump visitor;
        visitMenu(*menu.tree, visitor);
        out << visitor.root().dump(2) << '\n';
    } else {
        TextDump visitor(out);
        visitMenu(*menu.tree, visitor);
    }
    std::cout << out.str();
    return kExitOk;
}

}  // namespace

void registerMenuCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<MenuOptions>();
    CLI::App* command = app.add_subcommand("menu", "Show the whole menu tree of a file, every node with every field");
    command->add_option("FILE", options->file, "The file whose menu to show")->required();
    command->add_flag("--json", options->json, "Print the tree as one JSON object (keys in docs/cli.md)");
    command->callback([options, &exitStatus] { exitStatus = runMenu(*options); });
}

}  // namespace vexo::cli
