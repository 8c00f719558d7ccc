/*
 * Turns the demo description into an authored AVI on disk and keeps what it was made from, so that
 * tests can look up expected values. authorDemo loads the JSON, applies the caller's edit, parses
 * and checks it, authors the bytes in memory, locates the menu chunk and writes the file, throwing
 * when one of these steps fails. The result holds the menu tree, the bytes and the file, which are
 * meant to agree. Lookups read the tree or the segment list, while rewriteMenu goes through patch,
 * which updates bytes and file together.
 */
#include "DemoSample.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ToolRunner.h"
#include "authoring/Description.h"
#include "authoring/DescriptionChecker.h"
#include "menu/MenuChunkUtility.h"
#include "menu/MenuTags.h"

namespace vexo::tooltest {

namespace {

// Derived from this source file's path, two folders up, so it does not depend on the test's
// folder.
const std::filesystem::path kSamples = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "samples";

// Returns the first node with this tag that has the type Node and satisfies match, as a reference
// into the tree. Callers spell out Node because it cannot be deduced from a lambda.
template <typename Node>
const Node& findNode(const MenuNode& root, std::u16string_view tag, const std::function<bool(const Node&)>& match) {
    std::vector<MenuNode*> nodes;
    root.getDescendantsByTagName(tag, nodes);
    for (const MenuNode* node : nodes) {
        const auto* typed = dynamic_cast<const Node*>(node);
        if (typed != nullptr && match(*typed)) return *typed;
    }
    throw std::runtime_error("the demo's tree has no such " + std::string(tag.begin(), tag.end()));
}

// A generated stream with "content": "real" becomes one of made-up bytes: the keys that only real content
// takes go with it.
void useMadeUpMedia(nlohmann::ordered_json& json) {
    if (json.is_array()) {
        for (auto& item : json) useMadeUpMedia(item);
        return;
    }
    if (!json.is_object()) return;
    if (json.contains("generate") && json.value("content", "") == "real") {
        // Erasing an absent key does nothing, so streams need not have them all. "generate" stays,
        // which keeps the stream a generated one.
        for (const char* key : {"content", "pattern", "colour", "text", "frame_number", "moving_square", "tone"})
            json.erase(key);
    }
    // Runs after the erasing, which would invalidate this iteration.
    for (auto& [key, value] : json.items()) useMadeUpMedia(value);
}

}  // namespace

nlohmann::ordered_json demoDescription(DemoMedia media) {
    std::ifstream in(kSamples / "demo.json");
    if (!in) throw std::runtime_error("samples/demo.json cannot be read");
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(in);
    if (media == DemoMedia::MadeUp) useMadeUpMedia(json);
    return json;
}

DemoFile authorDemo(const TempDir& dir, const DescriptionEdit& edit, DemoMedia media) {
    nlohmann::ordered_json json = demoDescription(media);
    if (edit) edit(json);
    ParsedDescription parsed = parseDescription(json.dump(), kSamples.string());
    std::vector<Finding> findings = parsed.findings;
    // The checker needs a description that parsed without findings.
    if (findings.empty()) findings = checkDescription(parsed.description);
    // Warnings leave a description writable: an edit that shrinks the video may leave subtitles outside it.
    std::erase_if(findings, [](const Finding& f) { return f.warning; });
    if (!findings.empty()) {
        std::string why;
        for (const Finding& f : findings) why += "\n  " + f.place + ": " + f.message;
        throw std::runtime_error("the edited demo description is refused:" + why);
    }
    DemoFile demo{authorFile(parsed.description), dir.file("demo.avi"), 0};
    for (const AuthoredSegment& segment : demo.authored.segments) {
        if (segment.role != AuthoredSegment::Role::MenuList) continue;
        for (const WrittenChunk& chunk : segment.layout.extraChunks) {
            // A RIFF list starts with 12 bytes: "LIST", its size and its type. The menu chunk
            // follows, so a list at 4096 gives 4108.
            if (chunk.id == FourCC("VMNU")) demo.menuChunkPosition = chunk.position + 12;
        }
    }
    // A found position is at least 12, so 0 can only mean none.
    if (demo.menuChunkPosition == 0) throw std::runtime_error("the demo has no menu list");
    writeBytes(demo.path, demo.authored.bytes);
    return demo;
}

const VexoMediaMenu& DemoFile::menuNamed(std::u16string_view name) const {
    return findNode<VexoMediaMenu>(tree(), tags::VexoMediaMenu,
                                   [&](const VexoMediaMenu& m) { return m.getMenuName() == name; });
}

const ButtonMenu& DemoFile::buttonNamed(std::u16string_view text) const {
    return findNode<ButtonMenu>(tree(), tags::ButtonMenu, [&](const ButtonMenu& b) { return b.getText() == text; });
}

const Title& DemoFile::firstTitle() const {
    return findNode<Title>(tree(), tags::Title, [](const Title&) { return true; });
}

std::uint64_t DemoFile::segmentOf(std::string_view id) const {
    for (const AuthoredSegment& segment : authored.segments) {
        if (segment.id == id) return segment.layout.start;
    }
    throw std::runtime_error("the demo has no segment for " + std::string(id));
}

void DemoFile::rewriteMenu(const std::function<void(VexoMediaManager&)>& change) {
    const std::vector<std::byte> before = MenuChunkUtility::writeMenu(*authored.menu);
    // Confirms that the position and the tree still match the bytes before anything is
    // overwritten; the length is tested first so that the comparison stays inside the file.
    if (menuChunkPosition + before.size() > authored.bytes.size() ||
        !std::equal(before.begin(), before.end(),
                    authored.bytes.begin() + static_cast<std::ptrdiff_t>(menuChunkPosition))) {
        throw std::runtime_error("the file's menu chunk is not the tree as written");
    }
    change(*authored.menu);
    const std::vector<std::byte> after = MenuChunkUtility::writeMenu(*authored.menu);
    // Another size would shift what follows and make the recorded positions wrong.
    if (after.size() != before.size()) throw std::runtime_error("the changed menu chunk changed its size");
    patch(menuChunkPosition, after);
}

// Replaces bytes in place, so the length never changes: in a file of 100 bytes, 4 bytes fit at 96
// but not at 97. Successive patches add up because the bytes in memory are changed too.
void DemoFile::patch(std::uint64_t position, std::span<const std::byte> bytes) {
    if (position + bytes.size() > authored.bytes.size()) throw std::runtime_error("patch past the end");
    std::copy(bytes.begin(), bytes.end(), authored.bytes.begin() + static_cast<std::ptrdiff_t>(position));
    writeBytes(path, authored.bytes);
}

}  // namespace vexo::tooltest
