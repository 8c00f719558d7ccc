// A menu chunk's bytes as the tool turns them into the names of the pictures it writes and into a page:
// every name is one plain file name inside the output folder, and no text reaches the page as markup.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "menu/MenuChunkUtility.h"
#include "menu/MenuTags.h"
#include "names/OutputNames.h"
#include "support/Utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vexo;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    std::unique_ptr<VexoMediaManager> root;
    try {
        root = MenuChunkUtility::parseMenu(bytes);
    } catch (MenuException* e) {
        std::unique_ptr<MenuException> owned(e);
        return 0;
    }
    std::size_t place = 0;
    for (const LanguageMenus* language : root->getLanguageMenus()) {
        const std::string part = cli::languageNamePart(language->getLanguageCode(), ++place);
        for (const MenuNode* menu : language->getChildrenByTagName(tags::VexoMediaMenu)) {
            if (!cli::isPlainFileName(cli::menuPictureName(part, menu->getObjectID()))) std::abort();
        }
        for (const std::u16string& text : {language->getLanguageCode(), std::u16string(u"<\"'&>")}) {
            const std::string page = cli::htmlText(utf16ToUtf8(text));
            if (page.find_first_of("<>\"'") != std::string::npos) std::abort();
        }
    }
    return 0;
}
