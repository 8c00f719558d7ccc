#include "support/MenuFile.h"

#include <array>
#include <vector>

#include "container/ContainerError.h"
#include "container/MenuList.h"
#include "menu/MenuChunkUtility.h"
#include "support/FileReader.h"
#include "support/Utf.h"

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
    try {
        out.tree = MenuChunkUtility::parseMenu(chunk);
    } catch (MenuException* e) {
        std::unique_ptr<MenuException> owned(e);
        std::string message = utf16ToUtf8(owned->getMessage());
        if (!message.empty() && message.back() == '\n') message.pop_back();
        out.error = "the menu chunk cannot be read: " + message;
    }
    return out;
}

}  // namespace vexo::cli
