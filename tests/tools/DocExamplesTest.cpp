// The examples of the documents run as written: each description shown is the file of samples/ it names,
// and each block of commands runs, line by line, from a copy of the repository's samples/ folder with
// the built vexo on the path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRunner.h"

namespace vexo::tooltest {
namespace {

namespace fs = std::filesystem;

struct Block {
    std::string info;     // the word after the opening fence: "json", "sh"
    std::string caption;  // the last non-empty line before the block
    std::string text;
};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<Block> fencedBlocks(const std::string& markdown) {
    std::vector<Block> blocks;
    std::istringstream in(markdown);
    std::string line, caption;
    std::optional<Block> open;
    while (std::getline(in, line)) {
        if (line.starts_with("```")) {
            if (open) {
                blocks.push_back(*open);
                open.reset();
            } else {
                open = Block{line.substr(3), caption, {}};
            }
            continue;
        }
        if (open) {
            open->text += line + "\n";
        } else if (!line.empty()) {
            caption = line;
        }
    }
    return blocks;
}

// "`samples/example.json`:" names the file the block is.
std::optional<std::string> namedSample(const std::string& caption) {
    const std::size_t start = caption.find("`samples/");
    if (start == std::string::npos || !caption.ends_with("`:")) return std::nullopt;
    return caption.substr(start + 1, caption.size() - start - 3);
}

std::string shellQuoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class DocExamples : public ::testing::TestWithParam<const char*> {};

TEST_P(DocExamples, RunAsWritten) {
    const fs::path source(VEXO_SOURCE_DIR);
    const std::vector<Block> blocks = fencedBlocks(readText(source / GetParam()));
    TempDir dir;
    fs::copy(source / "samples", dir.path() / "samples", fs::copy_options::recursive);
    const std::string vexoFolder = fs::path(VEXO_TOOL_PATH).parent_path().string();
    int descriptions = 0;
    for (const Block& b : blocks) {
        if (b.info == "json" && b.text.find("\"languages\"") != std::string::npos) {
            ++descriptions;
            const auto sample = namedSample(b.caption);
            ASSERT_TRUE(sample) << "a description shown without the samples/ file it is: " << b.text.substr(0, 80);
            EXPECT_EQ(b.text, readText(source / *sample)) << *sample << " differs from the document";
        }
        if (b.info != "sh") continue;
        std::istringstream lines(b.text);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line.starts_with("#")) continue;
            SCOPED_TRACE(line);
            const std::string command = "cd " + shellQuoted(dir.path().string()) +
                                        " && PATH=" + shellQuoted(vexoFolder) + ":\"$PATH\" && " + line +
                                        " >/dev/null 2>" + shellQuoted(dir.file("err")) + " </dev/null";
            const int status = std::system(command.c_str());
            EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(dir.file("err"));
        }
    }
    // A document whose blocks the reader did not find would pass for nothing.
    EXPECT_GT(descriptions, 0);
}

INSTANTIATE_TEST_SUITE_P(Documents, DocExamples, ::testing::Values("docs/authoring.md"));

}  // namespace
}  // namespace vexo::tooltest
