// No command destroys what it reads, leaves a partial file, or waits on what it is given.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>

#include <filesystem>
#include <fstream>
#include <set>

#include "DemoSample.h"
#include "ToolRunner.h"

namespace vexo::tooltest {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(__FILE__).parent_path() / ".." / ".." / "samples";

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

std::vector<std::byte> bytesOf(std::string_view text) {
    const auto b = std::as_bytes(std::span(text.data(), text.size()));
    return {b.begin(), b.end()};
}

void writeJson(const std::string& path, const nlohmann::ordered_json& json) {
    const std::string text = json.dump(2);
    writeBytes(path, bytesOf(text));
}

// The file the tool writes is the writer's bytes exactly, whether they reach it in blocks larger than
// a chunk (the demo, under a block) or over several (the large sample, over two megabytes).
TEST(AuthorOutput, IsTheWritersBytes) {
    TempDir dir;
    for (const char* name : {"large.json", "highlight.png", "subtitle-1.png", "subtitle-2.png"})
        fs::copy_file(kSamples / "large" / name, dir.path() / name);
    writeJson(dir.file("demo.json"), demoDescription());
    for (const char* name : {"demo.json", "large.json"}) {
        const std::string description = dir.file(name);
        std::ifstream in(description);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const ParsedDescription parsed = parseDescription(text, dir.path().string());
        ASSERT_TRUE(parsed.findings.empty()) << name;
        const std::vector<std::byte> expected = authorFile(parsed.description).bytes;
        const std::string out = dir.file("out.avi");
        const ToolResult r = runVexo({"author", description, "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(readBytes(out) == expected) << name;
        if (std::string(name) == "large.json") {
            EXPECT_GT(expected.size(), std::size_t{2} << 20);
        }
    }
}

TEST(AuthorOutput, IsNoneOfTheFilesTheDescriptionReads) {
    TempDir dir;
    // The large sample reads pictures; a variant of the demo reads a plain AVI for its first segment.
    for (const char* name : {"large.json", "highlight.png", "subtitle-1.png", "subtitle-2.png"})
        fs::copy_file(kSamples / "large" / name, dir.path() / name);
    const DemoFile demo = authorDemo(dir);
    const SegmentLayout& first = demo.authored.segments.front().layout;
    writeBytes(dir.file("plain.avi"), std::span(demo.authored.bytes).subspan(first.start, first.end - first.start));
    nlohmann::ordered_json withAvi = demoDescription();
    withAvi["first_segment"] = {{"video", {{"avi", "plain.avi"}, {"stream", 0}}}};
    writeJson(dir.file("demo.json"), withAvi);
    fs::create_symlink("large.json", dir.path() / "link.json");

    struct Case {
        std::string description;
        std::string output;
        std::string protectedFile;  // the file the output names
    };
    const Case cases[] = {
        {dir.file("large.json"), dir.file("large.json"), dir.file("large.json")},
        {dir.file("large.json"), dir.file("link.json"), dir.file("large.json")},
        {dir.file("link.json"), dir.file("large.json"), dir.file("large.json")},
        {dir.file("large.json"), dir.file("highlight.png"), dir.file("highlight.png")},
        {dir.file("large.json"), dir.file("subtitle-2.png"), dir.file("subtitle-2.png")},
        {dir.file("demo.json"), dir.file("plain.avi"), dir.file("plain.avi")},
    };
    for (const Case& c : cases) {
        const std::vector<std::byte> before = readBytes(c.protectedFile);
        const std::set<std::string> namesBefore = namesIn(dir.path());
        const ToolResult r = runVexo({"author", c.description, "-o", c.output});
        EXPECT_EQ(r.status, 1) << c.output;
        EXPECT_EQ(r.err, "vexo: " + c.output + ": cannot write: it is the file being read\n");
        EXPECT_EQ(readBytes(c.protectedFile), before) << c.output;
        EXPECT_EQ(namesIn(dir.path()), namesBefore) << c.output;
    }
    // Writing elsewhere from the same descriptions works, and says what it wrote.
    const ToolResult r = runVexo({"author", dir.file("demo.json"), "-o", dir.file("out.avi")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "vexo: " + dir.file("out.avi") + ": " + std::to_string(fs::file_size(dir.file("out.avi"))) +
                         " bytes written: 1 title, 4 menus in 2 languages\n");
}

TEST(SubsOutput, IsNeverTheInputWhateverLinksLeadThere) {
    TempDir dir;
    const DemoFile demo = authorDemo(dir);
    const std::vector<std::byte> original = readBytes(demo.path);
    const fs::path out = dir.path() / "out";
    fs::create_directory(out);

    // The index: nothing is written at all.
    fs::create_symlink(demo.path, out / "index.tsv");
    ToolResult r = runVexo({"subs", demo.path, "-o", out.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vexo: " + (out / "index.tsv").string() + ": cannot write: it is the file being read\n");
    EXPECT_EQ(readBytes(demo.path), original);
    EXPECT_EQ(namesIn(out), std::set<std::string>{"index.tsv"});
    fs::remove(out / "index.tsv");

    // A picture, through a hard link: that packet fails, the others and the index are written.
    const std::string picture = "segment2-stream2-entry0.png";
    fs::create_hard_link(demo.path, out / picture);
    r = runVexo({"subs", demo.path, "--out", out.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vexo: " + demo.path + ": segment 2 stream 2 entry 0: " + (out / picture).string() +
                         ": cannot write: it is the file being read\n");
    EXPECT_EQ(readBytes(demo.path), original);
    EXPECT_TRUE(fs::exists(out / "segment2-stream2-entry1.png"));
    const std::vector<std::byte> indexBytes = readBytes((out / "index.tsv").string());
    const std::string index(reinterpret_cast<const char*>(indexBytes.data()), indexBytes.size());
    // Its line is there, without a picture.
    const std::size_t line = index.find("\n2\t2\t0\t");
    ASSERT_NE(line, std::string::npos) << index;
    // Its twelfth column is the file.
    std::istringstream columns(index.substr(line + 1, index.find('\n', line + 1) - line - 1));
    std::string column;
    for (int n = 0; n < 12; ++n) std::getline(columns, column, '\t');
    EXPECT_EQ(column, "-") << index;
}

// A write that fails part-way (here at a file size limit) leaves the old output as it was and no
// partial file beside it; with SIGXFSZ ignored, as a shell may leave it, and with its default.
TEST(FailedWrite, LeavesTheOldOutputAndNoPartialFile) {
    TempDir dir;
    const DemoFile demo = authorDemo(dir);
    writeJson(dir.file("demo.json"), demoDescription());
    const std::string out = dir.file("old.avi");
    const std::vector<std::byte> old = bytesOf("the old output");
    struct Case {
        std::vector<std::string> args;
        bool ignoreSignal;
    };
    const Case cases[] = {
        {{"author", dir.file("demo.json"), "-o", out}, true},
        {{"author", dir.file("demo.json"), "-o", out}, false},
        {{"extract", demo.path, "--segment", "2", "-o", out}, true},
        {{"extract", demo.path, "--segment", "4", "--stream", "1", "-o", out}, false},
    };
    for (const Case& c : cases) {
        writeBytes(out, old);
        const std::set<std::string> namesBefore = namesIn(dir.path());
        const ToolResult r = runVexoLimited(c.args, {.fileSize = 4096,
                                                     .ignoreFileSizeSignal = c.ignoreSignal,
                                                     .deadlineSeconds = 60,
                                                     .standardOutput = {},
                                                     .addressSpace = {}});
        EXPECT_EQ(r.status, 1) << c.args[0] << " " << r.err;
        EXPECT_EQ(r.err, "vexo: " + out + ": cannot write: File too large\n");
        EXPECT_EQ(readBytes(out), old) << c.args[0];
        EXPECT_EQ(namesIn(dir.path()), namesBefore) << c.args[0];
    }
    // Without the limit the same runs replace the output.
    const ToolResult r = runVexoLimited({"extract", demo.path, "--segment", "2", "-o", out}, {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(fs::file_size(out), 4096u);
}

TEST(ReadingCommands, RefuseAFifoAtOnce) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const DemoFile demo = authorDemo(dir);
    const std::string refused = "vexo: " + fifo + ": cannot open: it is not a regular file\n";
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"info", fifo}, 1},
        {{"info", fifo, "--json"}, 1},
        {{"packets", fifo}, 1},
        {{"subs", fifo, "-o", dir.file("subs")}, 1},
        {{"extract", fifo, "--segment", "0", "-o", dir.file("x.avi")}, 1},
        {{"menu", fifo}, 1},
        {{"navigate", fifo}, 1},
        {{"compare", fifo, demo.path}, 2},
        {{"compare", demo.path, fifo}, 2},
        {{"author", fifo, "-o", dir.file("y.avi")}, 1},
        {{"author", "--check", fifo}, 1},
    };
    for (const Case& c : cases) {
        // A command that waited on the FIFO would be ended by the deadline and fail here.
        const ToolResult r = runVexoLimited(c.args, {.fileSize = std::nullopt,
                                                     .ignoreFileSizeSignal = false,
                                                     .deadlineSeconds = 20,
                                                     .standardOutput = {},
                                                     .addressSpace = {}});
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.err, refused) << c.args[0];
        EXPECT_EQ(r.out, "") << c.args[0];
    }
}

}  // namespace
}  // namespace vexo::tooltest
