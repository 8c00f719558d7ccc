// Seeds for the playback controller: the authored menu file of its tests, once with the menu list where
// it is found and once without, and a plain file.
#include "../tests/playback/PlaybackFiles.h"
#include "SeedFolder.h"

int main(int argc, char** argv) {
    const auto folder = vexo::seeds::seedFolder(argc, argv);
    if (!folder) return 2;
    const vexo::AuthoredFile file = vexo::test::menuFile();
    vexo::seeds::writeSeed(*folder, "menu-file", file.bytes);
    const std::vector<std::byte> chunk = vexo::MenuChunkUtility::writeMenu(*file.menu);
    vexo::seeds::writeSeed(*folder, "menu-list-in-third-segment", vexo::test::fileWithMenuListAt(chunk, 2));
    vexo::seeds::writeSeed(*folder, "plain-file", vexo::test::fileWithMenuListAt({}, -1, 2));
    return 0;
}
