// Replays the kept inputs of fuzz/regressions/<target>/ through each fuzz target's entry function, in an
// ordinary or a sanitizer build: an input that once crashed or hung a target must run through it again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vexo::replay {
struct Target {
    const char* name;
    int (*run)(const std::uint8_t* data, std::size_t size);
};
}  // namespace vexo::replay

#include "ReplayTargets.inc"

int main(int argc, char** argv) {
    using namespace vexo::replay;
    namespace fs = std::filesystem;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s REGRESSIONS_DIR\n", argc > 0 ? argv[0] : "fuzz_replay");
        return 2;
    }
    const fs::path root = argv[1];
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "fuzz_replay: %s is not a folder\n", root.c_str());
        return 2;
    }
    int failed = 0;
    std::size_t replayed = 0;
    for (const fs::directory_entry& folder : fs::directory_iterator(root)) {
        const std::string name = folder.path().filename().string();
        const auto target =
            std::find_if(std::begin(kTargets), std::end(kTargets), [&](const Target& t) { return name == t.name; });
        // A folder that names no target would keep its inputs without ever replaying them.
        if (target == std::end(kTargets)) {
            std::fprintf(stderr, "fuzz_replay: %s names no fuzz target\n", name.c_str());
            ++failed;
            continue;
        }
        std::vector<fs::path> inputs;
        for (const fs::directory_entry& file : fs::directory_iterator(folder.path()))
            if (file.is_regular_file()) inputs.push_back(file.path());
        std::sort(inputs.begin(), inputs.end());
        for (const fs::path& input : inputs) {
            std::ifstream in(input, std::ios::binary);
            std::vector<char> bytes(static_cast<std::size_t>(fs::file_size(input, ec)));
            bytes.reserve(1);  // libFuzzer never passes a null pointer, not even for an empty input
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (ec || !in) {
                std::fprintf(stderr, "fuzz_replay: %s cannot be read\n", input.c_str());
                ++failed;
                continue;
            }
            std::printf("%s/%s (%zu bytes)\n", name.c_str(), input.filename().c_str(), bytes.size());
            std::fflush(stdout);  // a crash names the input it happened on
            target->run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    std::printf("%zu passed, %d failed\n", replayed, failed);
    return failed == 0 ? 0 : 1;
}
