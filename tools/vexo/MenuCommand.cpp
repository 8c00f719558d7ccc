// vexo menu: the whole menu tree of a file, every node with every field; as an indented tree for people
// or as JSON. Both are back ends of one walk over the nodes' field descriptions.
#include <array>
#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

#include "Command.h"
#include "menu/MenuVisitor.h"
#include "support/MenuFile.h"
#include "support/Utf.h"

namespace vexo::cli {

namespace {

struct MenuOptions {
    std::string file;
    bool json = false;
};

// The standard output through a buffer of its own: the dump is written a few bytes at a time.
class StdoutBuffer final : public std::streambuf {
public:
    StdoutBuffer() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    ~StdoutBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
        const bool ok = std::fwrite(pbase(), 1, n, stdout) == n;
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return ok ? 0 : -1;
    }

private:
    std::array<char, 1 << 16> buffer_{};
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
        out_ << ' ' << name << '=';
        writeJsonValue(out_, value);
    }
    void beginChildren(const MenuNode&, std::size_t) override { out_ << '\n'; }
    void endNode(const MenuNode&, std::size_t) override {}

private:
    std::ostream& out_;
};

int runMenu(const MenuOptions& options) {
    const MenuFile menu = loadMenuFile(options.file);
    if (!menu.tree) return reportFailure(options.file, menu.error);
    // Written as the walk goes: the tree is printed without a second copy of it in memory.
    StdoutBuffer buffer;
    std::ostream out(&buffer);
    if (options.json) {
        JsonMenuWriter visitor(out);
        visitMenu(*menu.tree, visitor);
        out << '\n';
    } else {
        TextDump visitor(out);
        visitMenu(*menu.tree, visitor);
    }
    out.flush();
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
