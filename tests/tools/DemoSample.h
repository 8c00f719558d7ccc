// The demo sample authored inside a test, changed first when the test needs a variant, and written into
// the test's folder; with what was written into it, so that a test states the tool's expected output
// from the writing side.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "authoring/Authoring.h"
#include "menu/MenuNodes.h"

namespace vexo::tooltest {

class TempDir;

using DescriptionEdit = std::function<void(nlohmann::ordered_json&)>;

struct DemoFile {
    AuthoredFile authored;
    std::string path;
    std::uint64_t menuChunkPosition = 0;  // the header of the menu chunk in the "VMNU" list

    [[nodiscard]] const VexoMediaManager& tree() const { return *authored.menu; }
    // The first menu of the tree with this menuName; the first button with this Text.
    [[nodiscard]] const VexoMediaMenu& menuNamed(std::u16string_view name) const;
    [[nodiscard]] const ButtonMenu& buttonNamed(std::u16string_view text) const;
    [[nodiscard]] const Title& firstTitle() const;
    // The start of the segment written for a menu media's or a title's id.
    [[nodiscard]] std::uint64_t segmentOf(std::string_view id) const;

    // Writes the tree again, after change, over the menu chunk (the size must stay the same) and the file.
    void rewriteMenu(const std::function<void(VexoMediaManager&)>& change);
    // Overwrites bytes of the file as written, and the file.
    void patch(std::uint64_t position, std::span<const std::byte> bytes);
};

// What the demo's generated streams hold. Real pictures and sound take encoding time that only the tests
// of decoding need; every other test gets the same description with made-up bytes in those streams.
enum class DemoMedia { MadeUp, Real };

// samples/demo.json as the checked-in description, its generated streams as asked.
nlohmann::ordered_json demoDescription(DemoMedia media = DemoMedia::MadeUp);
DemoFile authorDemo(const TempDir& dir, const DescriptionEdit& edit = {}, DemoMedia media = DemoMedia::MadeUp);

}  // namespace vexo::tooltest
