// The files the plugin's tests play, made once per run in a folder of their own: the controller's menu
// file (authored from its small description) and its title segment extracted as a plain file, written
// with `vexo`; and what `vexo packets` and `vexo info --json` say of them, the reference the pads'
// buffers are compared with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/ToolRunner.h"

namespace vexo::gsttest {

struct Packet {
    int segment = 0;
    int stream = 0;
    std::string kind;
    std::size_t entry = 0;
    std::uint64_t position = 0;
    std::uint32_t length = 0;
    bool key = false;
    std::uint32_t crc = 0;  // of the chunk's bytes in the file
    std::vector<std::byte> data;
};

// The packets of one stream of one segment, in entry order.
std::vector<Packet> packetsOf(const std::string& path, int segment, int stream);
nlohmann::json infoOf(const std::string& path);

struct TestFiles {
    tooltest::TempDir dir;
    std::string menu;         // the menu file
    std::string plain;        // its title segment alone
    int titleSegment = 0;     // of the title in the menu file
    int mainMenuSegment = 0;  // of the starting menu's media in the menu file
    std::vector<std::byte> menuBytes;
};
const TestFiles& testFiles();

}  // namespace vexo::gsttest
