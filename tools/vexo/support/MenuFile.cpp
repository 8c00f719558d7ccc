/*
 * Goes from a path to a parsed menu tree without a navigation driver: open, find the list, read
 * the chunk, parse it. Each step returns early with its own error, so a tree is present exactly
 * when all of them worked.
 */
#include "support/MenuFile.h"

#include <array>
#include <vector>

#include "container/ContainerError.h"
#include "container/MenuList.h"
#include "menu/MenuChunkUtility.h"
#include "support/FileReader.h"

namespace vexo::cli {

MenuFile loadMenuFile(const std::string& path) {
    MenuFile out;
    FileReader reader(path);
    if (!reader.ok()) {
        out.error = reader.error();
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
    MenuChunkUtility::Parsed parsed = MenuChunkUtility::tryParseMenu(chunk);
    out.tree = std::move(parsed.tree);
    // The tree decides, not the parser's message, which is used just when there is no tree.
    if (!out.tree) out.error = "the menu chunk cannot be read: " + parsed.error;
    return out;
}

}  // namespace vexo::cli
