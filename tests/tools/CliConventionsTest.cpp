// What every command has in common: usage errors, the version, one-line diagnostics, summaries and warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "DemoSample.h"
#include "ToolRunner.h"

namespace vexo::tooltest {
namespace {

// Copies the characters into a vector that no longer depends on text. Zero bytes survive when the
// caller passes a std::string that holds them; a bare literal would end at its first zero.
std::vector<std::byte> bytesOf(std::string_view text) {
    const auto b = std::as_bytes(std::span(text.data(), text.size()));
    return {b.begin(), b.end()};
}

// Runs a table of command lines and checks the exit status and both streams of each. Status 2
// marks a usage error, 1 a file that cannot be used, 0 success.
TEST(Conventions, UsageErrorsVersionAndHelp) {
    TempDir dir;
    // Never created, so a usage row that passes it expects a complaint about the arguments and not
    // about opening the file.
    const std::string file = dir.file("missing.avi");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // exact, or only its start when it ends in "..."
        std::string out;  // exact, or only its start when it ends in "..."
    };
    // Control characters in an argument come back escaped: a newline in the command name is shown
    // as \n and the byte 1 after "jump" as \x01. In that row "up" is a valid key, so the message
    // names just the second one.
    const Case cases[] = {
        {{"bogus"}, 2, "vexo: unknown command \"bogus\" (commands: author, compare, ...", ""},
        {{"bo\ngus", "x"}, 2, "vexo: unknown command \"bo\\ngus\" (commands: ...", ""},
        {{}, 2, "vexo: a command is required: author, compare, ...", ""},
        {{"info"}, 2, "vexo: info: FILE is required (see vexo info --help)\n", ""},
        {{"info", "--bogus", file}, 2, "vexo: info: ...", ""},
        {{"extract", file, "--segment", "-1", "-o", dir.file("x")}, 2, "vexo: extract: --segment: ...", ""},
        {{"subs", file}, 2, "vexo: subs: ...", ""},
        {{"author", file}, 2, "vexo: author: -o OUT.avi is required unless --check is given\n", ""},
        {{"navigate", file, "--keys", "up,jump\x01"},
         2,
         "vexo: navigate: --keys: \"jump\\x01\" is not a key (docs/cli.md lists them)\n",
         ""},
        {{"compare", file}, 2, "vexo: compare: ...", ""},
        {{"--version"}, 0, "", "vexo " VEXO_VERSION "\n"},
        {{"--help"}, 0, "", "vexo: inspect, extract, author and walk the menus of extended AVI files..."},
        {{"info", "--help"}, 0, "", "Show every segment of a file..."},
        // A diagnostic stays one line whatever the path holds.
        {{"info", dir.file("new\nline")},
         1,
         "vexo: " + dir.file("new\\nline") + ": cannot open: No such file or directory\n",
         ""},
    };
    // An expected text ending in "..." is cut by three characters and compared as a prefix: "vexo:
    // info: ..." accepts whatever starts with "vexo: info: ". An empty expected text has no dots
    // and so demands an empty stream.
    auto matches = [](const std::string& got, const std::string& want) {
        if (want.size() >= 3 && want.ends_with("...")) return got.starts_with(want.substr(0, want.size() - 3));
        return got == want;
    };
    for (const Case& c : cases) {
        // The row without arguments has no args[0] to read, hence the substitute name.
        const std::string name = c.args.empty() ? "(none)" : c.args[0];
        const ToolResult r = runVexo(c.args);
        EXPECT_EQ(r.status, c.status) << name << ": " << r.err;
        EXPECT_TRUE(matches(r.err, c.err)) << name << ": " << r.err;
        EXPECT_TRUE(matches(r.out, c.out)) << name << ": " << r.out;
        if (c.status != 0) {
            // Prefix rows do not see how a message ends, so the newlines are counted too: exactly
            // one means the line is finished and nothing from the arguments broke it in two.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name << ": " << r.err;
        }
    }
}

// Findings go to the standard output, the summary to the standard error. A description without
// mistakes leaves the first empty but still gets its summary.
TEST(Conventions, AuthorCheckEndsWithASummary) {
    TempDir dir;
    writeBytes(dir.file("good.json"), bytesOf(demoDescription().dump()));
    // Well-formed JSON, so what is reported concerns the description's content and not its syntax.
    writeBytes(dir.file("bad.json"), bytesOf(R"({"languages": [], "titles": [], "colour": 1})"));
    ToolResult r = runVexo({"author", "--check", dir.file("good.json")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vexo: " + dir.file("good.json") + ": no mistakes\n");

    r = runVexo({"author", "--check", dir.file("bad.json")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out, "");
    // Findings take one line each, so the newlines give the number the summary must state. Taking
    // it from the output keeps the test valid when the checker finds more or fewer: 1 line wants
    // "1 mistake", 3 lines want "3 mistakes".
    const auto findings = std::count(r.out.begin(), r.out.end(), '\n');
    EXPECT_EQ(r.err, "vexo: " + dir.file("bad.json") + ": " + std::to_string(findings) + " mistake" +
                         (findings == 1 ? "" : "s") + "\n");
}

// The demo has menus in "fr", so asking for them is silent; it has none in "de", which is answered
// with the default language, a line on the standard error and still status 0.
TEST(Conventions, NavigateSaysWhenItFellBackFromTheLanguageAskedFor) {
    TempDir dir;
    const DemoFile demo = authorDemo(dir);
    const ToolResult asked = runVexo({"navigate", demo.path, "--language", "fr"});
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.err, "");
    // Run without --language to get the default menus that the "de" run is compared with.
    const ToolResult none = runVexo({"navigate", demo.path});
    const ToolResult missing = runVexo({"navigate", demo.path, "--language", "de"});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, none.out);  // the default language's menus
    EXPECT_EQ(missing.err, "vexo: " + demo.path + ": no menus in language \"de\": the menus in \"en\" are used\n");
}

// Every command that reads a file says the same of one that is not of this format, and what it seems
// to be when its first bytes tell.
TEST(Conventions, EveryCommandSaysTheSameOfAFileThatIsNotAnAvi) {
    TempDir dir;
    const struct {
        const char* name;
        // Kept as std::string because the MP4 header contains zero bytes: its row passes the
        // length 16 (4 + 8 + 4), without which the text would end at the first byte and the row
        // would test an empty file. That literal is also split after \x1C, since the "f" of "ftyp"
        // would otherwise be read as another hex digit.
        std::string bytes;
        // The part of the message after the path. For unrecognised contents it quotes the first 8
        // bytes, so " more" in junk.avi does not appear.
        std::string reason;
    } files[] = {
        {"film.mp4",
         std::string("\0\0\0\x1C"
                     "ftypisom\0\0\2\0",
                     16),
         "not an AVI file: it seems to be an MP4 or QuickTime file"},
        {"film.mkv", std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01"),
         "not an AVI file: it seems to be a Matroska or WebM file"},
        {"junk.avi", std::string("JUNK\x01\x02\x03\x04 more"),
         "not an AVI file: it begins with \"JUNK\\x01\\x02\\x03\\x04\""},
        {"short.avi", std::string("RIF"), "not an AVI file: its 3 bytes are too few for a header"},
        {"empty.avi", std::string(), "not an AVI file: it is empty"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file(f.name);
        writeBytes(path, bytesOf(f.bytes));
        const std::string expected = "vexo: " + path + ": " + f.reason + "\n";
        // Arguments are otherwise complete and valid, so the file's contents are the one thing
        // left to complain about. compare gets the bad file on both sides.
        const std::vector<std::string> commands[] = {
            {"info", path},
            {"info", path, "--json"},
            {"menu", path},
            {"packets", path},
            {"subs", path, "--out", dir.file("subs")},
            {"extract", path, "--segment", "0", "-o", dir.file("out.avi")},
            {"render", path, "--out", dir.file("render")},
            {"convert", path, "-o", dir.file("out.mkv")},
            {"navigate", path},
            {"compare", path, path},
        };
        for (const auto& args : commands) {
            const ToolResult r = runVexo(args);
            EXPECT_EQ(r.status, args[0] == "compare" ? 2 : 1) << args[0];
            // Compared whole, so compare has to report the file once although it was given twice.
            EXPECT_EQ(r.err, expected) << args[0];
        }
        // Authoring's import names the source's place, then says the same.
        const std::string description = dir.file("d.json");
        // The smallest description that should yield no other finding: one language, one menu that
        // plays the title, one title. The video is given by bare file name and is found because it
        // lies in the description's own folder.
        const std::string text = std::string(R"({"languages": [{"code": "en", "starting_menu": "m", "menus": [)") +
                                 R"({"id": "m", "name": "M", "type": "title", "end_actions": [{"play": "t"}]}]}],)" +
                                 R"("titles": [{"id": "t", "names": {"en": "T"}, "video": {"avi": ")" + f.name +
                                 R"(", "stream": 0}}]})";
        writeBytes(description, bytesOf(text));
        const ToolResult check = runVexo({"author", "--check", description});
        EXPECT_EQ(check.status, 1);
        // For author --check the same reason arrives on the standard output as a finding, and the
        // bare name has become the full path.
        EXPECT_EQ(check.out,
                  description + ": description.titles[0].video (title \"t\"): " + path + ": " + f.reason + "\n");
    }
}

}  // namespace
}  // namespace vexo::tooltest

namespace vexo::tooltest {
namespace {

// -o and --output name the output of every command that writes one; the older spellings stay.
TEST(Conventions, OutputOptionsAreAlikeAndOldSpellingsStay) {
    TempDir dir;
    const DemoFile demo = authorDemo(dir);
    // Each row writes to a name of its own, so a file left by one spelling cannot make another row
    // pass.
    const struct {
        std::vector<std::string> args;
        const char* made;  // what the output option names
    } cases[] = {
        {{"render", demo.path, "-o", dir.file("r1")}, "r1/index.html"},
        {{"render", demo.path, "--output", dir.file("r2")}, "r2/index.html"},
        {{"render", demo.path, "--out", dir.file("r3")}, "r3/index.html"},
        {{"subs", demo.path, "-o", dir.file("s1")}, "s1/index.tsv"},
        {{"subs", demo.path, "--output", dir.file("s2")}, "s2/index.tsv"},
        {{"subs", demo.path, "--out", dir.file("s3")}, "s3/index.tsv"},
        {{"extract", demo.path, "--segment", "0", "--output", dir.file("e.avi")}, "e.avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        const ToolResult r = runVexo(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::filesystem::exists(dir.file(c.made)));
    }
}

// An option before the command is named as such, not taken for a missing command.
TEST(Conventions, AnUnknownOptionBeforeTheCommandIsNamed) {
    // Three of these are valid after a command and the last is valid nowhere; in front of the
    // command they get the same answer.
    for (const char* option : {"-v", "--verbose", "-q", "--frobnicate"}) {
        const ToolResult r = runVexo({option, "info", "x.avi"});
        EXPECT_EQ(r.status, 2);
        // rfind with position 0 can match at the very start and nowhere else, so this is a prefix
        // test.
        EXPECT_EQ(r.err.rfind(std::string("vexo: unknown option \"") + option + "\" before the command", 0), 0u)
            << r.err;
    }
}

// info takes several files: a report each, the text ones a blank line apart, under --json one array; a
// file that cannot be used is said and the others reported, status 1.
TEST(Conventions, InfoReportsEachOfSeveralFiles) {
    TempDir dir;
    const DemoFile demo = authorDemo(dir);
    const std::string junk = dir.file("junk.avi");
    // 12 bytes, of which the message quotes the first 8.
    writeBytes(junk, bytesOf("JUNKJUNKJUNK"));
    const ToolResult one = runVexo({"info", demo.path});
    const ToolResult two = runVexo({"info", demo.path, demo.path});
    EXPECT_EQ(two.status, 0);
    // The blank line stands between the reports; none follows the last.
    EXPECT_EQ(two.out, one.out + "\n" + one.out);
    // The unusable file sits in the middle, so the third report shows that reading went on after
    // the failure.
    const ToolResult json = runVexo({"info", "--json", demo.path, junk, demo.path});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, "vexo: " + junk + ": not an AVI file: it begins with \"JUNKJUNK\"\n");
    const auto reports = nlohmann::json::parse(json.out);
    ASSERT_TRUE(reports.is_array());
    // Stops the test before elements are indexed that may not exist. The count is 3 because the
    // unusable file has an entry too, carrying its name.
    ASSERT_EQ(reports.size(), 3u);
    // Parsed values are compared, not text, so indentation inside the array does not matter. A
    // single file's report is the bare element, not an array of one.
    EXPECT_EQ(reports[0], nlohmann::json::parse(runVexo({"info", "--json", demo.path}).out));
    EXPECT_EQ(reports[1]["file"], junk);
}

}  // namespace
}  // namespace vexo::tooltest

namespace vexo::tooltest {
namespace {

// Splits without the newlines. A final newline adds no empty line, while a blank line in the
// middle is kept: "a\n\nb\n" gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Matches a complete line, so a message with anything before or after the wanted text does not
// count.
bool hasLine(const std::string& text, const std::string& line) {
    const std::vector<std::string> all = linesOf(text);
    return std::find(all.begin(), all.end(), line) != all.end();
}

// The regular files under path (path itself when it is one).
std::vector<std::string> filesUnder(const std::string& path) {
    namespace fs = std::filesystem;
    // Commands that write a single file name it directly, and a directory iterator would throw on
    // it.
    if (fs::is_regular_file(path)) return {path};
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
        // Folders are passed over because the written lines checked against this list are about
        // files.
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
    return files;
}

// -q and -v on every command: the standard output stays what it is; quiet leaves out the notices, verbose
// adds what was read (with its size), every file written (with its size) and the parsers' trace.
TEST(Conventions, QuietAndVerboseAreAlikeOnEveryCommand) {
    TempDir dir;
    const DemoFile demo = authorDemo(dir);
    const std::string description = dir.file("demo.json");
    writeBytes(description, bytesOf(demoDescription().dump()));
    const std::string size = std::to_string(std::filesystem::file_size(demo.path));
    // One row per command line. Each is run plain, then with both spellings of quiet and of
    // verbose, and the later runs are judged against the plain one.
    const struct Case {
        std::vector<std::string> args;  // "OUT" stands for the case's output, made afresh for each run
        std::string read;               // the input the command opens
        // What a plain run says on the standard error: notices leave with --quiet, warnings stay.
        enum class Says { Nothing, Notices, Warnings } says;
    } cases[] = {
        {{"info", demo.path}, demo.path, Case::Says::Nothing},
        {{"info", "--json", demo.path}, demo.path, Case::Says::Nothing},
        {{"menu", demo.path}, demo.path, Case::Says::Nothing},
        {{"packets", demo.path, "--segment", "0"}, demo.path, Case::Says::Nothing},
        {{"navigate", demo.path, "--keys", "down,select"}, demo.path, Case::Says::Nothing},
        {{"compare", demo.path, demo.path}, demo.path, Case::Says::Nothing},
        {{"subs", demo.path, "-o", "OUT"}, demo.path, Case::Says::Nothing},
        {{"extract", demo.path, "--segment", "0", "-o", "OUT"}, demo.path, Case::Says::Nothing},
        // The made-up videos cannot be decoded or carried into Matroska: warnings, which stay.
        {{"render", demo.path, "-o", "OUT"}, demo.path, Case::Says::Warnings},
        {{"convert", demo.path, "-o", "OUT"}, demo.path, Case::Says::Warnings},
        {{"author", description, "-o", "OUT"}, description, Case::Says::Notices},
        {{"author", "--check", description}, description, Case::Says::Notices},
    };
    // Counts across all rows, so that every run gets a new output name and finds no files of an
    // earlier run there.
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        struct Runs {
            ToolResult result;
            std::string output;
        };
        // Runs the row once with extra options. Returns the result, its standard error made
        // comparable between runs, and the real output path for looking at the files.
        auto runWith = [&](const std::vector<std::string>& extra) {
            Runs r;
            // extract and author write one .avi and convert one .mkv; the remaining commands that
            // write take a folder, so their name has no extension.
            r.output = dir.file("out" + std::to_string(++run) +
                                (c.args[0] == "extract" || c.args[0] == "author" ? ".avi" : ""));
            if (c.args[0] == "convert") r.output += ".mkv";
            std::vector<std::string> args;
            for (const std::string& a : c.args) args.push_back(a == "OUT" ? r.output : a);
            // Right after the command name, because an option before it is refused: "info FILE"
            // becomes "info -q FILE".
            args.insert(args.begin() + 1, extra.begin(), extra.end());
            // The loop below ends because "OUT" does not contain the path it replaces. Only the
            // standard error is treated so; the standard output has to match between runs as it
            // is.
            r.result = runVexo(args);
            // The output's name as the runs share it.
            for (std::size_t at; (at = r.result.err.find(r.output)) != std::string::npos;)
                r.result.err.replace(at, r.output.size(), "OUT");
            return r;
        };
        const bool writes = std::find(c.args.begin(), c.args.end(), "OUT") != c.args.end();
        // The yardstick for the runs below, hence the ASSERT on its status.
        const Runs plain = runWith({});
        ASSERT_EQ(plain.result.status, 0) << plain.result.err;
        // Compares two truth values, so it fails both when a silent row says something and when a
        // row with notices or warnings says nothing.
        EXPECT_EQ(plain.result.err.empty(), c.says == Case::Says::Nothing) << plain.result.err;
        for (const char* quietly : {"-q", "--quiet"}) {
            const Runs quiet = runWith({quietly});
            EXPECT_EQ(quiet.result.status, 0) << quiet.result.err;
            EXPECT_EQ(quiet.result.out, plain.result.out);
            // Warnings must come through word for word; a row with notices falls silent, and a
            // silent row stays so.
            EXPECT_EQ(quiet.result.err, c.says == Case::Says::Warnings ? plain.result.err : "");
        }
        for (const char* verbosely : {"-v", "--verbose"}) {
            const Runs verbose = runWith({verbosely});
            EXPECT_EQ(verbose.result.status, 0) << verbose.result.err;
            EXPECT_EQ(verbose.result.out, plain.result.out);
            // The input is the demo for most rows and the JSON description for author, whose size
            // differs.
            const std::string readSize =
                c.read == demo.path ? size : std::to_string(std::filesystem::file_size(c.read));
            EXPECT_TRUE(hasLine(verbose.result.err, "vexo: " + c.read + ": reading, " + readSize + " bytes"))
                << verbose.result.err;
            // It adds to what a plain run says.
            for (const std::string& line : linesOf(plain.result.err))
                EXPECT_TRUE(hasLine(verbose.result.err, line)) << line;
            // Without an output there are no written lines to look for.
            if (!writes) continue;
            const std::vector<std::string> made = filesUnder(verbose.output);
            // Keeps the loop below from passing because there was nothing to check.
            EXPECT_FALSE(made.empty());
            for (const std::string& file : made) {
                // Names the file as the normalised standard error does: index.html inside the
                // output becomes "OUT/index.html", and an output that is itself the file becomes
                // plain "OUT".
                const std::string named = "OUT" + file.substr(verbose.output.size());
                EXPECT_TRUE(hasLine(
                    verbose.result.err,
                    "vexo: " + named + ": written, " + std::to_string(std::filesystem::file_size(file)) + " bytes"))
                    << file << "\n"
                    << verbose.result.err;
            }
        }
    }
}

// The list of commands is written out here, so a new command is covered once it is added.
TEST(Conventions, EveryCommandsHelpListsQuietAndVerbose) {
    const ToolResult tool = runVexo({"--help"});
    EXPECT_NE(tool.out.find("Every command takes -q/--quiet"), std::string::npos) << tool.out;
    for (const char* command :
         {"info", "menu", "packets", "subs", "extract", "render", "navigate", "compare", "author", "convert"}) {
        const ToolResult r = runVexo({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        for (const char* option : {"-q,--quiet", "-v,--verbose"})
            EXPECT_NE(r.out.find(option), std::string::npos) << command << " " << option;
    }
}

TEST(Conventions, VerboseIncludesTheParsersTraceAndQuietStillSaysErrors) {
    TempDir dir;
    const DemoFile demo = authorDemo(dir);
    const ToolResult traced = runVexo({"info", "--trace", demo.path});
    ASSERT_EQ(traced.status, 0);
    // With an empty trace the loop below would pass without checking anything.
    ASSERT_NE(traced.err, "");
    const ToolResult verbose = runVexo({"info", "-v", demo.path});
    // Looks for each trace line instead of comparing the whole text, since verbose also adds lines
    // about what was read.
    for (const std::string& line : linesOf(traced.err)) EXPECT_TRUE(hasLine(verbose.err, line)) << line;

    const std::string missing = dir.file("missing.avi");
    // The first two rows show that quiet keeps errors. The third has a usable file and fails with
    // status 2 just because the two options exclude each other.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } failures[] = {
        {{"info", "-q", missing}, 1, "vexo: " + missing + ": cannot open: No such file or directory\n"},
        {{"extract", "--quiet", missing, "--segment", "0", "-o", dir.file("x.avi")},
         1,
         "vexo: " + missing + ": cannot open: No such file or directory\n"},
        {{"info", "-q", "-v", demo.path}, 2, "vexo: info: --quiet excludes --verbose (see vexo info --help)\n"},
    };
    for (const auto& f : failures) {
        const ToolResult r = runVexo(f.args);
        EXPECT_EQ(r.status, f.status) << f.args[0];
        EXPECT_EQ(r.err, f.err);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace vexo::tooltest
