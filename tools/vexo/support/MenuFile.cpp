/*
 * Loads a menu in stages, each needing the one before: open the file, check its first bytes, find
 * the menu list, read its chunk, parse it. The first stage that fails puts its reason in the
 * result and leaves the tree empty.
 */
#include "support/MenuFile.h"

#include <array>
#include <vector>

#include "container/ContainerError.h"
#include "container/MenuList.h"
#include "menu/MenuChunkUtility.h"
#include "support/FileReader.h"
#include "support/Utf.h"

namespace vexo::cli {

std::optional<std::string> notRiffProblem(SyncReader& reader) {
    std::uint64_t size = 0;
    if (failed(reader.length(size))) return "its length cannot be had";
    if (size == 0) return "the file is empty";
    std::array<std::byte, 4> head{};
    const ReadOutcome read = readAt(reader, size, 0, head);
    // The view covers only the bytes that were read, so a file of two bytes is compared and quoted
    // as two, without zero padding.
    const std::string_view tag(reinterpret_cast<const char*>(head.data()), read.bytes);
    if (tag == "RIFF") return std::nullopt;
    return "not a RIFF file: it begins with \"" + printableBytes(tag) + "\"";
}

MenuFile loadMenuFile(const std::string& path) {
    MenuFile out;
    FileReader reader(path);
    if (!reader.ok()) {
        out.error = reader.error();
        return out;
    }
    if (auto problem = notRiffProblem(reader)) {
        out.error = std::move(*problem);
        return out;
    }
    const auto list = findMenuList(reader);
    if (!list) {
        out.error = "no menu: the second segment has no menu list (\"VMNU\")";
        return out;
    }
    std::vector<std::byte> chunk;
    ContainerError error;
    if (failed(readMenuChunk(reader, *list, chunk, &error))) {
        out.error = error.reason;
        return out;
    }
    try {
        out.tree = MenuChunkUtility::parseMenu(chunk);
    } catch (MenuException* e) {
        // The exception is thrown as a pointer, so the handler takes ownership and frees it.
        std::unique_ptr<MenuException> owned(e);
        std::string message = utf16ToUtf8(owned->getMessage());
        // One trailing newline is dropped, so that the reason stays on one line.
        if (!message.empty() && message.back() == '\n') message.pop_back();
        out.error = "the menu chunk cannot be read: " + message;
    }
    return out;
}

}  // namespace vexo::cli
