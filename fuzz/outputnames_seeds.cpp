// Seeds for the output names target: the authored samples' menu chunks, and one whose language codes are
// paths and markup.
#include <string>

#include "AuthoredSeeds.h"
#include "SeedFolder.h"
#include "menu/MenuChunkUtility.h"

int main(int argc, char** argv) {
    using namespace vexo;
    const auto folder = seeds::seedFolder(argc, argv);
    if (!folder) return 2;
    for (const seeds::AuthoredSample& sample : seeds::authoredSamples()) {
        seeds::writeSeed(*folder, "names-" + sample.name, MenuChunkUtility::writeMenu(*sample.file.menu));
        std::size_t n = 0;
        for (LanguageMenus* language : sample.file.menu->getLanguageMenus())
            language->setLanguageCode(++n % 2 ? u"../../x" : u"/tmp/<b>");
        seeds::writeSeed(*folder, "names-hostile-" + sample.name, MenuChunkUtility::writeMenu(*sample.file.menu));
    }
    return 0;
}
