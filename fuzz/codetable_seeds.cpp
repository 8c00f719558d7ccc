// Seeds for the code table lookups: stream names with language and type codes.
#include <string>

#include "SeedFolder.h"

int main(int argc, char** argv) {
    const auto folder = vexo::seeds::seedFolder(argc, argv);
    if (!folder) return 2;
    const std::filesystem::path& dir = *folder;
    const char* names[] = {"Commentary - en;03", "Main;02", "Re-Take - fr", "x;17", "; MO", "-en"};
    int n = 0;
    for (const char* name : names) {
        vexo::seeds::writeSeed(dir, "name" + std::to_string(n++), std::string_view(name));
    }
    return 0;
}
