// What every seed program shares: the folder it fills, named by its one argument, and writing a seed there.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vexo::seeds {

// The folder, created when missing; none (with the usage printed) when the program was called wrongly.
inline std::optional<std::filesystem::path> seedFolder(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argc > 0 ? argv[0] : "seeds");
        return std::nullopt;
    }
    std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    return dir;
}

inline void writeSeed(const std::filesystem::path& dir, const std::string& name, std::span<const std::byte> bytes) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::fprintf(stderr, "cannot write %s\n", name.c_str());
}

inline void writeSeed(const std::filesystem::path& dir, const std::string& name, std::string_view text) {
    writeSeed(dir, name, std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace vexo::seeds
