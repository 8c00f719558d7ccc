// The man page has the sections man pages have, names the installed documents, and fits 80 columns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRunner.h"

namespace vexo::tooltest {
namespace {

TEST(ManPage, HasTheUsualSectionsAndFitsEightyColumns) {
#ifndef VEXO_MAN_PAGE
    GTEST_SKIP() << "no man page: lowdown is not installed (scripts/install-deps.sh installs it)";
#else
    // This is asked at run time, while the page itself is a matter of the build through
    // VEXO_MAN_PAGE.
    if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
    TempDir dir;
    // MANWIDTH fixes the line width, so the result does not depend on the terminal, and -l formats
    // the given file instead of searching the installed pages.
    const std::string command =
        std::string("MANWIDTH=80 man -l ") + VEXO_MAN_PAGE + " >" + dir.file("page") + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir.file("page"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<std::string> sections;
    std::string all;
    for (const std::string& line : lines) {
        // A section heading starts at the left edge with a capital, and body text is indented. The
        // page's header and footer lines start there too and are told apart by "vexo(1)".
        if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z' && line.find("vexo(1)") == std::string::npos)
            sections.push_back(line);
        // Columns, not bytes: the page may hold UTF-8 hyphens where it breaks words.
        std::size_t columns = 0;
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. The hyphen E2 80 90
        // is three bytes but adds one column.
        for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
        EXPECT_LE(columns, 80u) << line;
        all += line + "\n";
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                                  "EXAMPLES", "SEE ALSO"}));
    // Three spaces before the name and a line end right after it pick out a subheading, not a
    // mention in running text.
    for (const char* command :
         {"info", "menu", "packets", "subs", "extract", "render", "navigate", "compare", "author", "convert"})
        EXPECT_NE(all.find(std::string("   ") + command + "\n"), std::string::npos)
            << "no options section for " << command;
    // The build must have replaced this placeholder with the real directory.
    EXPECT_EQ(all.find("@DOCDIR@"), std::string::npos);
    EXPECT_NE(all.find("--json"), std::string::npos);
#endif
}

}  // namespace
}  // namespace vexo::tooltest
