// vexoplay.exe on files authored from media other programs wrote (an MP4 of H.264 and AAC, an AVI of
// MPEG-4 Part 2 under "FMP4"): through the filter, the title's video and audio samples arrive and each
// stream ends. The files are made before the test by tests/tools/imported-media.sh with the native vexo,
// in IMPORTED_MEDIA_DIR.
#include <gtest/gtest.h>

#include "win/player/VexoplayProgram.h"

namespace vexo::test {
namespace {

// "video: 75 samples from 0.000 s to 2.960 s, 2 new segments, 1 end of stream": the count of samples, or
// -1 when the line is not of that form or does not end with one end of stream.
long SamplesOf(const std::string& line, const std::string& renderer) {
    const std::string head = renderer + ": ";
    if (!line.starts_with(head) || !line.ends_with(", 1 end of stream")) return -1;
    const std::size_t end = line.find(" samples from ");
    if (end == std::string::npos) return -1;
    try {
        return std::stol(line.substr(head.size(), end - head.size()));
    } catch (const std::exception&) {
        return -1;
    }
}

TEST(VexoplayImport, AnImportedTitlePlaysThroughTheFilterToItsEnd) {
    const struct {
        const char* file;
        long videoSamples;  // 2 s at 25 frames a second
    } cases[] = {
        {"film-title.avi", 50},
        // The AVI muxer wrote an empty entry for a frame it skipped; it is taken in unchanged.
        {"fmp4-title.avi", 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::wstring path = windowsPath((std::string(IMPORTED_MEDIA_DIR) + "/" + c.file).c_str());
        const ProgramRun run = runVexoplay(L"--summary \"" + path + L"\"");
        ASSERT_EQ(0u, run.exitStatus) << run.err;
        const std::vector<std::string> lines = linesOf(run.out);
        ASSERT_EQ(3u, lines.size()) << run.out << run.err;
        EXPECT_EQ(c.videoSamples, SamplesOf(lines[0], "video")) << lines[0];
        // MPEG audio frames of 24 ms: about 83 in 2 s.
        EXPECT_GE(SamplesOf(lines[1], "audio"), 80) << lines[1];
        EXPECT_EQ("subtitle: 0 samples, 0 new segments, 1 end of stream", lines[2]);
    }
}

}  // namespace
}  // namespace vexo::test
