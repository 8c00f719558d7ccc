// vexoplay.exe --window under Xvfb: the script's keys and pointer go through the player's window, reach
// the demultiplexer through its input capture's hooks, move the highlight and start the title (after a
// graph restart for its format); the screenshot is the window as a PNG.
#include "RestartFixture.h"
#include "win/player/VexoplayProgram.h"

#include <array>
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

// The RGB pixels of a screenshot as vexoplay writes it: one IDAT chunk of stored deflate blocks, rows
// without a filter. Empty when the file is not of that form.
std::vector<std::uint8_t> ScreenshotPixels(const std::string& png, std::uint32_t& width, std::uint32_t& height) {
    if (png.size() < 33 || png.substr(12, 4) != "IHDR") return {};
    width = U32BE(png, 16);
    height = U32BE(png, 20);
    std::size_t at = 33;
    if (png.size() < at + 8 || png.substr(at + 4, 4) != "IDAT") return {};
    const std::size_t length = U32BE(png, at);
    if (png.size() < at + 8 + length) return {};
    const std::string zlib = png.substr(at + 8, length);
    std::string raw;
    for (std::size_t p = 2; p + 5 <= zlib.size();) {
        const bool last = (zlib[p] & 1) != 0;
        const std::size_t n = static_cast<unsigned char>(zlib[p + 1]) | (static_cast<unsigned char>(zlib[p + 2]) << 8);
        if (p + 5 + n > zlib.size()) return {};
        raw.append(zlib, p + 5, n);
        p += 5 + n;
        if (last) break;
    }
    const std::size_t row = static_cast<std::size_t>(width) * 3 + 1;
    if (raw.size() != row * height) return {};
    std::vector<std::uint8_t> rgb;
    for (std::uint32_t y = 0; y < height; ++y)
        rgb.insert(rgb.end(), raw.begin() + static_cast<std::ptrdiff_t>(y * row + 1),
                   raw.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
    return rgb;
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
    const ProgramRun run = runVexoplay(
        L"--window --script run,wait:500,down,wait:500,up,wait:500,click:200:130,wait:1500 "
        L"--screenshot " +
        shot.quoted() + L" " + media.quoted());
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

// The highlight of the button pressed is not left on the screen once the title plays: in the menu its
// pixels differ from the window's background, after the title started they are the background again.
TEST(VexoplayWindow, TheMenusHighlightLeavesTheScreenWhenTheTitleStarts) {
    RestartFile file;
    file.videoWidth = 720;
    file.videoHeight = 480;
    std::copy_n(std::begin({100, 100, 200, 60}), 4, file.playRect);
    std::copy_n(std::begin({100, 300, 200, 60}), 4, file.chapterRect);
    // Ten seconds played in real time: the title still plays at the screenshot, as its end would go on to
    // the title menu.
    file.titleFrames = 250;
    TempFile media(L"vexoplay-highlight.avi");
    const std::string written = file.Write("highlight");
    ASSERT_TRUE(CopyFileA(written.c_str(), std::string(media.path().begin(), media.path().end()).c_str(), FALSE));
    struct Case {
        const char* name;
        std::wstring options;
        std::wstring script;
        bool highlight;
    };
    const Case cases[] = {
        {"in the menu", L"--realtime ", L"run,wait:1500", true},
        {"after the title started", L"--realtime ", L"run,wait:500,click:200:130,wait:1500", false},
        {"after the title started with restart off", L"--realtime --no-restart ",
         L"run,wait:500,click:200:130,wait:1500", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile shot(L"vexoplay-highlight.png");
        const ProgramRun run = runVexoplay(L"--window " + c.options + L"--script " + c.script + L" --screenshot " +
                                           shot.quoted() + L" " + media.quoted());
        ASSERT_EQ(0u, run.exitStatus) << run.err;
        std::ifstream png(std::string(shot.path().begin(), shot.path().end()), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
        std::uint32_t width = 0, height = 0;
        const std::vector<std::uint8_t> rgb = ScreenshotPixels(bytes, width, height);
        ASSERT_FALSE(rgb.empty());
        ASSERT_EQ(720u, width);
        ASSERT_EQ(480u, height);
        const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
            return std::array<std::uint8_t, 3>{rgb[at], rgb[at + 1], rgb[at + 2]};
        };
        // The highlight (SubtitlePacketAt: 4 x 2 pixels at 10, 400), and the background beside it.
        const auto background = pixel(40, 440);
        for (std::uint32_t y = 400; y < 402; ++y)
            for (std::uint32_t x = 10; x < 14; ++x) EXPECT_EQ(!c.highlight, pixel(x, y) == background) << x << "," << y;
    }
}

// In a viewer's window a title that ends goes on as the menus say: to the title menu when there is one,
// else to the language's root menu, once the renderers have had the whole title (going to the menu
// flushes what they have not had); that menu's media then play.
TEST(VexoplayWindow, ATitlesEndGoesOnToTheTitleMenuElseTheRootMenu) {
    const struct {
        const char* name;
        std::u16string menuType;
        std::string ended;  // then the call's result, a success
    } cases[] = {
        {"a title menu", u"title", "# title ended: the title menu "},
        {"only a root menu", u"other", "# title ended: the root menu "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RestartFile file;
        file.videoWidth = 720;
        file.videoHeight = 480;
        std::copy_n(std::begin({100, 100, 200, 60}), 4, file.playRect);
        std::copy_n(std::begin({100, 300, 200, 60}), 4, file.chapterRect);
        file.menuType = c.menuType;
        TempFile media(L"vexoplay-title-end.avi");
        const std::string written = file.Write("title_end");
        ASSERT_TRUE(CopyFileA(written.c_str(), std::string(media.path().begin(), media.path().end()).c_str(), FALSE));
        // The click starts the title; its 40 frames play at once (no --realtime), then the menu again.
        const ProgramRun run = runVexoplay(L"--window --script run,wait:500,click:200:130,wait:5000 " + media.quoted());
        ASSERT_EQ(0u, run.exitStatus) << run.err;
        const std::vector<std::string> lines = LinesOf(run.out);
        const auto sampleOf = [](const std::string& line, std::size_t bytes) {
            return line.starts_with("video\tsample\t") &&
                   line.find("\t" + std::to_string(bytes) + "\t") != std::string::npos;
        };
        const auto at = [&](auto predicate, std::size_t from = 0) {
            return static_cast<std::size_t>(
                std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end(),
                             predicate) -
                lines.begin());
        };
        const std::size_t titleEnd = at([](const std::string& l) { return l.starts_with("# event 17 "); });
        const std::size_t ended = at([&](const std::string& l) {
            if (!l.starts_with(c.ended)) return false;
            const std::string hex = l.substr(c.ended.size());
            return hex.size() == 10 && hex.starts_with("0x") && std::stoul(hex.substr(2), nullptr, 16) < 0x80000000u;
        });
        ASSERT_LT(titleEnd, lines.size()) << run.out;
        ASSERT_LT(ended, lines.size()) << run.out;
        EXPECT_LT(titleEnd, ended);
        // Every title sample, then the menu's video. (The filter says the end as it sends the last samples, and
        // the renderers list them on their own threads: either may come first.)
        std::size_t titleSamples = 0, lastTitleSample = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!sampleOf(lines[i], RestartFile::kTitleChunkBytes)) continue;
            ++titleSamples;
            lastTitleSample = i;
        }
        EXPECT_EQ(RestartFile::kTitleFrames, titleSamples);
        EXPECT_LT(at([&](const std::string& l) { return sampleOf(l, RestartFile::kMenuChunkBytes); },
                     std::max(ended, lastTitleSample)),
                  lines.size())
            << run.out;
    }
}

TEST(VexoplayWindow, AScreenshotNeedsTheWindow) {
    const ProgramRun run = runVexoplay(L"--screenshot x.png nothing.avi");
    EXPECT_EQ(2u, run.exitStatus);
    EXPECT_NE(std::string::npos, run.err.find("--screenshot needs --window")) << run.err;
}

}  // namespace
}  // namespace vexo::test
