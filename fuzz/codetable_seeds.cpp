// Seeds for the code table lookups: stream names with language and type codes.
#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const char* names[] = {"Commentary - en;03", "Main;02", "Re-Take - fr", "x;17", "; MO", "-en"};
    int n = 0;
    for (const char* name : names) {
        std::ofstream out(dir / ("name" + std::to_string(n++)), std::ios::binary);
        out << name;
    }
    return 0;
}
