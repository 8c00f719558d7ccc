// vexoplay.exe --window under Xvfb: the script's keys and pointer go through the player's window, reach
// the demultiplexer through its input capture's hooks, move the highlight and start the title (after a
// graph restart for its format); the screenshot is the window as a PNG.
#include "RestartFixture.h"
#include "win/player/VexoplayProgram.h"

#include <fstream>
#include <iterator>

namespace vexo::test {
namespace {

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::uint32_t U32BE(const std::string& b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<unsigned char>(b[at + 3]);
}

TEST(VexoplayWindow, KeysAndPointerThroughTheWindowDriveTheMenuAndTheScreenshotIsTheWindow) {
    RestartFile file;
    file.videoWidth = 720;
    file.videoHeight = 480;
    std::copy_n(std::begin({100, 100, 200, 60}), 4, file.playRect);
    std::copy_n(std::begin({100, 300, 200, 60}), 4, file.chapterRect);
    TempFile media(L"vexoplay-window.avi");
    const std::string written = file.Write("window");
    ASSERT_TRUE(CopyFileA(written.c_str(), std::string(media.path().begin(), media.path().end()).c_str(), FALSE));
    TempFile shot(L"vexoplay-window.png");

    // The window's video area has the picture's size: a click at (200, 130) is on the first button.
    const ProgramRun run = runVexoplay(L"--window --script run,wait:500,down,wait:500,up,wait:500,click:200:130,wait:1500 "
                                       L"--screenshot " + shot.quoted() + L" " + media.quoted());
    ASSERT_EQ(0u, run.exitStatus) << run.err;
    const std::vector<std::string> lines = LinesOf(run.out);
    for (const char* line : {"# down 0x00000000", "# up 0x00000000", "# click:200:130 0x00000000",
                             // The keys and the click as the filter's callback saw them, from the hooks.
                             "# event 4 0 0", "# event 3 0 0", "# event 9 200 130"})
        EXPECT_TRUE(Has(lines, line)) << line << "\n" << run.err;
    // The title plays: its video chunks, after the restart for its format.
    bool title = false;
    for (const std::string& line : lines)
        title = title || (line.starts_with("video\tsample\t") &&
                          line.find("\t" + std::to_string(RestartFile::kTitleChunkBytes) + "\t") != std::string::npos);
    EXPECT_TRUE(title);

    std::ifstream png(std::string(shot.path().begin(), shot.path().end()), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 33u);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), bytes.substr(0, 8));
    EXPECT_EQ("IHDR", bytes.substr(12, 4));
    EXPECT_EQ(720u, U32BE(bytes, 16));
    EXPECT_EQ(480u, U32BE(bytes, 20));
}

TEST(VexoplayWindow, AScreenshotNeedsTheWindow) {
    const ProgramRun run = runVexoplay(L"--screenshot x.png nothing.avi");
    EXPECT_EQ(2u, run.exitStatus);
    EXPECT_NE(std::string::npos, run.err.find("--screenshot needs --window")) << run.err;
}

}  // namespace
}  // namespace vexo::test
