// Seeds for the code table lookups: stream names with language and type codes.
#include <string>

#include "AuthoredSeeds.h"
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
    // The stream names of authored files.
    for (const vexo::seeds::AuthoredSample& sample : vexo::seeds::authoredSamples()) {
        for (const vexo::seeds::ParsedSegment& segment : vexo::seeds::segmentsOf(sample.file)) {
            for (std::size_t i = 0; i < segment.header.streamCount(); ++i) {
                if (const auto name = segment.header.name(i))
                    vexo::seeds::writeSeed(dir, "name" + std::to_string(n++), *name);
            }
        }
    }
    return 0;
}
