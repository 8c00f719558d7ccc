/*
 * Runs the compare command on pairs of files built from the sample menu tree and checks its three
 * outcomes: status 0 with no output for equal menus, 1 with the difference on standard output, 2
 * with one diagnostic line for trouble. Each test writes its files into the fixture's own folder
 * and passes their paths to the tool. The damaged files are made from a good menu chunk, so one
 * defect at a time is tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "MenuFiles.h"
#include "ToolRunner.h"
#include "menu/MenuTestSupport.h"

namespace vexo::tooltest {
namespace {

class CompareCommand : public ::testing::Test {
protected:
    std::string write(const MenuTestFile& f, const std::string& name) {
        const std::string path = dir_.file(name);
        writeBytes(path, f.file.bytes());
        return path;
    }
    TempDir dir_;
};

TEST_F(CompareCommand, TreesOfTheSameMenuAreEqual) {
    const std::string a = write(fileWithMenu(*test::sampleTree()), "a.avi");
    // The metadata branch is not written, so the two files carry the same menu chunk.
    const std::string b = write(fileWithMenu(*test::sampleTree(true)), "b.avi");
    const ToolResult r = runVexo({"compare", a, b});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST_F(CompareCommand, FirstDifferenceIsReportedUpToTheRoot) {
    auto changed = test::sampleTree();
    // The cast to a reference throws if node 21 is not a button, so a changed sample tree cannot
    // go unnoticed.
    dynamic_cast<ButtonMenu&>(*changed->findById(21)).setText(u"Kapitel");
    const std::string a = write(fileWithMenu(*test::sampleTree()), "a.avi");
    const std::string b = write(fileWithMenu(*changed), "b.avi");
    const ToolResult r = runVexo({"compare", a, b});
    EXPECT_EQ(r.status, 1) << r.err;
    // The first file's text comes first. Each further line names a parent, its child and an index,
    // one level higher each time.
    EXPECT_EQ(r.out,
              "Text differ : Chapters, Kapitel\n"
              "VexoMediaMenu ButtonMenu differ at index: 1\n"
              "LanguageMenus VexoMediaMenu differ at index: 0\n"
              "VexoMediaManager LanguageMenus differ at index: 0\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CompareCommand, TroubleWithEitherFileIsStatusTwo) {
    const auto chunk = MenuChunkUtility::writeMenu(*test::sampleTree());
    const std::string good = write(fileWithMenuChunk(chunk), "good.avi");
    MenuTestFile truncated = fileWithMenuChunk(chunk);
    truncated.file.truncate(truncated.chunkPosition + 100);
    const std::size_t titleAt = lastChunkOf(chunk, "TITL");
    // A position of 0 means that no title chunk was found; patching a size there would damage
    // something else.
    ASSERT_NE(titleAt, 0u);

    const std::string bad[] = {
        write(fileWithMenuChunk({}, false), "plain.avi"),
        write(truncated, "truncated.avi"),
        write(withChunkSize(chunk, titleAt, 0x7FFFFFFF), "overlong.avi"),
        dir_.file("missing.avi"),
    };
    for (const std::string& file : bad) {
        // Both orders are run, so trouble with the second file is noticed as well as with the
        // first.
        for (const auto& [a, b] : {std::pair{good, file}, std::pair{file, good}}) {
            const ToolResult r = runVexo({"compare", a, b});
            EXPECT_EQ(r.status, 2) << file;
            EXPECT_EQ(r.out, "") << file;
            // One line, naming the file at fault.
            EXPECT_TRUE(r.err.starts_with("vexo: " + file + ": ")) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
    EXPECT_EQ(runVexo({"compare", good}).status, 2);
}

}  // namespace
}  // namespace vexo::tooltest
