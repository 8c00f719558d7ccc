// Seeds for fuzz_timerange: well-formed, default and damaged time ranges.
#include <string>
#include <vector>

#include "SubtitleSeedPackets.h"
#include "authoring/SubpictureEncoder.h"

int main(int argc, char** argv) {
    const auto folder = vexo::seeds::seedFolder(argc, argv);
    if (!folder) return 2;
    const std::filesystem::path& dir = *folder;
    // The hand-written texts vary the number of digits, add minus signs and give an hour count of
    // six digits. The last has the full 27 characters but a closing bracket where the dash
    // belongs, so length alone does not make a text well-formed.
    const std::vector<std::string> texts = {
        vexo::formatTimeRange({15'000'000, 40'000'000}),
        vexo::formatTimeRange({37'230'040'000, 37'230'050'000}),
        std::string(vexo::kDefaultTimeRange),
        "[0:0:1.5-0:0:2.25]",
        "[596524:00:00.000-0:0:0.0]",
        "[-1:-2:-3.-4--5:-6:-7.-8]",
        "[00:00:01.500]00:00:04.000]",
    };
    int n = 0;
    for (const std::string& t : texts) {
        std::vector<std::byte> bytes;
        for (char c : t) bytes.push_back(static_cast<std::byte>(c));
        vexo::seeds::writeSeed(dir, "range-" + std::to_string(n++), bytes);
    }
    return 0;
}
