// Seeds for the menu chunk reader: menu chunks written by the menu writer, and the form without version.
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/menu/MenuTestSupport.h"  // the tree with every chunk type
#include "AuthoredSeeds.h"
#include "SeedFolder.h"
#include "menu/MenuChunkUtility.h"

namespace {

using namespace vexo;

void save(const std::filesystem::path& dir, const std::string& name, const std::vector<std::byte>& bytes) {
    seeds::writeSeed(dir, name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = vexo::seeds::seedFolder(argc, argv);
    if (!folder) return 2;
    const std::filesystem::path& dir = *folder;

    auto full = MenuChunkUtility::writeMenu(*test::sampleTree(true));
    save(dir, "menu-full", full);

    VexoMediaManager bare;
    bare.setDefaultLanguage(u"en");
    save(dir, "menu-bare", MenuChunkUtility::writeMenu(bare));

    // The form without version: the "VER" mark and its value taken out, the size made smaller by 7.
    const std::size_t chunkLength = 8 + *MenuChunkUtility::readUInt32(full, 4);
    std::vector<std::byte> unversioned(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(chunkLength));
    unversioned.erase(unversioned.begin() + 16, unversioned.begin() + 23);
    std::uint32_t size = static_cast<std::uint32_t>(unversioned.size() - 8);
    for (int i = 0; i < 4; ++i) unversioned[4 + i] = static_cast<std::byte>(size >> (8 * i));
    save(dir, "menu-unversioned", unversioned);

    auto deep = std::make_unique<VexoMediaManager>();
    MenuNode* node = deep.get();
    for (int level = 1; level < MenuChunkUtility::kMaxNesting; ++level) node = &test::add<Action>(*node, level);
    save(dir, "menu-deep", MenuChunkUtility::writeMenu(*deep));

    for (const seeds::AuthoredSample& sample : seeds::authoredSamples())
        save(dir, "menu-authored-" + sample.name, MenuChunkUtility::writeMenu(*sample.file.menu));
    return 0;
}
