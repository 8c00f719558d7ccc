/*
 * Prepares the media that the plugin tests play and the reference data they compare with. The menu
 * file is written from authored bytes, and the command-line tool then extracts its title segment
 * into a second file; both are made on the first request and shared by later callers. Packet
 * listings come from the tool too, but the bytes and checksums are read straight from the file, so
 * they do not depend on the demuxer under test. A failed listing or extraction throws.
 */
#include "gst/GstTestFiles.h"

#include <gst/gst.h>

#include <memory>
#include <sstream>
#include <stdexcept>

#include "gst/DemuxRun.h"
#include "playback/PlaybackFiles.h"

namespace vexo::gsttest {

namespace {

// GStreamer once per test binary, before any test.
const bool initialised = [] {
    gst_init(nullptr, nullptr);
    return true;
}();

// Empty cells between tabs are kept, so column numbers hold, but an empty cell at the very end is
// dropped.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');) out.push_back(cell);
    return out;
}

// An empty id matches the first segment of the role. The result is the position in the file's
// segment list, which the tool takes as its segment number.
int segmentIndexOf(const AuthoredFile& file, AuthoredSegment::Role role, const std::string& id) {
    for (std::size_t i = 0; i < file.segments.size(); ++i)
        if (file.segments[i].role == role && (id.empty() || file.segments[i].id == id)) return static_cast<int>(i);
    throw std::logic_error("no such segment in the test file");
}

}  // namespace

std::vector<Packet> packetsOf(const std::string& path, int segment, int stream) {
    const tooltest::ToolResult r =
        tooltest::runVexo({"packets", path, "--segment", std::to_string(segment), "--stream", std::to_string(stream)});
    if (r.status != 0) throw std::runtime_error("vexo packets failed: " + r.err);
    const std::vector<std::byte> bytes = tooltest::readBytes(path);
    std::vector<Packet> out;
    std::stringstream lines(r.out);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        const std::vector<std::string> c = split(line);
        // Skips lines without all seven columns, such as a blank one.
        if (c.size() < 7) continue;
        Packet p;
        p.segment = std::stoi(c[0]);
        p.stream = std::stoi(c[1]);
        p.kind = c[2];
        p.entry = std::stoul(c[3]);
        p.position = std::stoull(c[4]);
        p.length = static_cast<std::uint32_t>(std::stoul(c[5]));
        p.key = c[6] == "1";
        // Must come before the checksum, which reads through a raw pointer: a chunk of 10 bytes at
        // 95 in a file of 100 would run past the end.
        if (p.position + p.length > bytes.size()) throw std::runtime_error("a listed chunk lies past the file's end");
        p.crc = crc32Of(reinterpret_cast<const std::uint8_t*>(bytes.data()) + p.position, p.length);
        p.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(p.position),
                      bytes.begin() + static_cast<std::ptrdiff_t>(p.position + p.length));
        out.push_back(p);
    }
    return out;
}

// Output that is not valid JSON throws from the parser.
nlohmann::json infoOf(const std::string& path) {
    const tooltest::ToolResult r = tooltest::runVexo({"info", path, "--json"});
    return nlohmann::json::parse(r.out);
}

const TestFiles& testFiles() {
    // Built on the first call only. If building throws, the next call tries again.
    static const std::unique_ptr<TestFiles> files = [] {
        auto f = std::make_unique<TestFiles>();
        const AuthoredFile authored = test::menuFile();
        f->menuBytes = authored.bytes;
        f->menu = f->dir.file("menu.avi");
        tooltest::writeBytes(f->menu, authored.bytes);
        f->titleSegment = segmentIndexOf(authored, AuthoredSegment::Role::Title, "");
        f->mainMenuSegment = segmentIndexOf(authored, AuthoredSegment::Role::Menu, "menu-main");
        f->plain = f->dir.file("plain.avi");
        // Needs the menu file on disk and the title's index, so it comes after both.
        const tooltest::ToolResult r =
            tooltest::runVexo({"extract", f->menu, "--segment", std::to_string(f->titleSegment), "-o", f->plain});
        if (r.status != 0) throw std::runtime_error("vexo extract failed: " + r.err);
        return f;
    }();
    return *files;
}

}  // namespace vexo::gsttest
