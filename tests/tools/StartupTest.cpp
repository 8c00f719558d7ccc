// The media libraries (libavcodec, libavformat, libswscale and the hundred-odd libraries they bring)
// are loaded by the commands that encode, decode or mux, and by no other: they were most of the time
// of a packet listing. The dynamic loader's own account of the files it loaded says which.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DemoSample.h"
#include "ToolRunner.h"

namespace vexo::tooltest {
namespace {

namespace fs = std::filesystem;

// Every file the loader loaded for the run, as its debug output names them.
std::vector<std::string> loadedFiles(const TempDir& dir, const std::vector<std::string>& args) {
    const fs::path log = dir.path() / "loader";
    fs::remove_all(log);
    fs::create_directories(log);
    const ToolResult r = runVexo(args, {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (log / "run").string()});
    EXPECT_EQ(r.status, 0) << args.front() << ": " << r.err;
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(log)) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            const std::size_t at = line.find("file=");
            if (at != std::string::npos) files.push_back(line.substr(at + 5, line.find(' ', at) - at - 5));
        }
    }
    EXPECT_FALSE(files.empty()) << "the loader's account is missing: " << args.front();
    return files;
}

bool anyNamed(const std::vector<std::string>& files, const std::string& part) {
    for (const std::string& f : files) {
        if (f.find(part) != std::string::npos) return true;
    }
    return false;
}

TEST(Startup, OnlyTheCommandsThatEncodeDecodeOrMuxLoadTheMediaLibraries) {
    TempDir dir;
    const DemoFile demo = authorDemo(dir);
    const std::string madeUp = dir.file("made-up.json"), realDescription = dir.file("real.json");
    std::ofstream(madeUp) << demoDescription(DemoMedia::MadeUp).dump();
    std::ofstream(realDescription) << demoDescription(DemoMedia::Real).dump();
    struct Case {
        std::vector<std::string> args;
        bool media;
    };
    const Case cases[] = {
        {{"--version"}, false},
        {{"packets", demo.path}, false},
        {{"info", demo.path}, false},
        {{"extract", demo.path, "--segment", "4", "--stream", "0", "-o", dir.file("stream.raw")}, false},
        {{"author", madeUp, "-o", dir.file("made-up.avi")}, false},
        // Real content: the checker opens its encoders to see that they take it, the writer encodes it.
        {{"author", "--check", realDescription}, true},
        {{"author", realDescription, "-o", dir.file("real.avi")}, true},
        {{"render", dir.file("real.avi"), "--frame", "0", "--out", dir.file("frame.png")}, true},
        {{"convert", dir.file("real.avi"), "-o", dir.file("real.mkv")}, true},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> files = loadedFiles(dir, c.args);
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        for (const char* library : {"libvexo-media", "libavcodec", "libavformat", "libswscale"})
            EXPECT_EQ(anyNamed(files, library), c.media) << what << library;
    }
}

}  // namespace
}  // namespace vexo::tooltest
