/*
 * Runs `vexo packets` on a file of three segments and compares its output, error text and exit
 * status with what was recorded when the file was written. SetUp makes that file anew for each
 * test, so a test may patch or overwrite it. Expected listings come from filtering the recorded
 * entries with only() and formatting them with packetListing(), so the tool's own output is never
 * its own measure. Where an option or a message is shared, subs, extract or info go through the
 * same checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RichFile.h"
#include "ToolRunner.h"

namespace vexo::tooltest {
namespace {

class PacketsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        rich_ = makeRichFile();
        path_ = dir_.file("rich.avi");
        writeBytes(path_, rich_.file.bytes());
    }
    // An unset argument matches everything, and the recorded order is kept, so the result can go
    // straight to packetListing(). only(0, 4) keeps one entry; only(std::nullopt, 1) keeps seven,
    // the six audio entries of segment 0 and the subtitle entry of segment 2.
    std::vector<WrittenEntry> only(std::optional<std::size_t> segment, std::optional<std::size_t> stream) const {
        std::vector<WrittenEntry> kept;
        std::copy_if(rich_.entries.begin(), rich_.entries.end(), std::back_inserter(kept), [&](const WrittenEntry& e) {
            return (!segment || e.segment == *segment) && (!stream || e.stream == *stream);
        });
        return kept;
    }

    TempDir dir_;
    RichFile rich_;
    std::string path_;
};

// --json holds what the listing holds, entry for entry: the columns as keys, "-" as null, numbers as
// numbers, key as a boolean; and the selections apply to it alike.
TEST_F(PacketsCommand, JsonHoldsTheListingsEntries) {
    for (const std::vector<std::string>& selection :
         {std::vector<std::string>{}, std::vector<std::string>{"--segment", "1"}}) {
        std::vector<std::string> args = {"packets", path_};
        args.insert(args.end(), selection.begin(), selection.end());
        const ToolResult tsv = runVexo(args);
        args.push_back("--json");
        const ToolResult json = runVexo(args);
        ASSERT_EQ(json.status, tsv.status);
        const nlohmann::json entries = nlohmann::json::parse(json.out);
        std::istringstream lines(tsv.out);
        std::string line;
        std::getline(lines, line);
        std::vector<std::string> keys;
        // The header stream holds its own copy of the line, so `line` can serve as the buffer for
        // each column name. The names come from the listing itself, which ties the JSON keys to
        // the header.
        for (std::istringstream header(line); std::getline(header, line, '\t');) keys.push_back(line);
        std::size_t n = 0;
        for (; std::getline(lines, line); ++n) {
            // An assertion, not an expectation: entries[n] below must not be reached for a row the
            // JSON lacks.
            ASSERT_LT(n, entries.size());
            std::istringstream columns(line);
            for (const std::string& key : keys) {
                std::string value;
                std::getline(columns, value, '\t');
                const nlohmann::json& got = entries[n][key];
                // "-" is tested first because it can stand in several columns. Times are compared
                // as numbers, since 1.5000000 in the listing may be 1.5 in JSON. The last branch
                // compares the dumped text, so a number given as a string fails: it would dump
                // with its quotes.
                if (value == "-")
                    EXPECT_TRUE(got.is_null()) << key;
                else if (key == "kind")
                    EXPECT_EQ(got, value);
                else if (key == "key")
                    EXPECT_EQ(got, value == "1") << key;
                else if (key.ends_with("_time"))
                    EXPECT_EQ(got.get<double>(), std::stod(value)) << key;
                else
                    EXPECT_EQ(got.dump(), value) << key;
            }
        }
        // The loop only proves that each listed row has its JSON entry; the equal count rules out
        // extra entries, and the check after it rules out two empty listings agreeing.
        EXPECT_EQ(n, entries.size());
        EXPECT_GT(n, 0u);
    }
}

TEST_F(PacketsCommand, ListsEveryEntryAsItWasWritten) {
    const ToolResult r = runVexo({"packets", path_});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, packetListing(rich_.entries));
}

TEST_F(PacketsCommand, SegmentAndStreamSelectEntries) {
    // With {std::nullopt, 1} the stream number is looked up in each segment: it is audio in
    // segment 0, a subtitle stream in segment 2, and absent from segment 1, which must be passed
    // over without an error.
    const std::pair<std::optional<std::size_t>, std::optional<std::size_t>> cases[] = {
        {0, std::nullopt}, {2, std::nullopt}, {0, 4}, {std::nullopt, 1}, {1, 0}};
    for (const auto& [segment, stream] : cases) {
        std::vector<std::string> args = {"packets", path_};
        if (segment) args.insert(args.end(), {"--segment", std::to_string(*segment)});
        if (stream) args.insert(args.end(), {"--stream", std::to_string(*stream)});
        const ToolResult r = runVexo(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, packetListing(only(segment, stream)));
    }
}

// Status 1 is for a request the file cannot meet, status 2 for a value that is no number. Segments
// count from 0, so 3 is the first absent one. Stream 1 exists in segments 0 and 2, yet asking for
// it within segment 1 is an error.
TEST_F(PacketsCommand, AbsentSegmentsAndStreamsAreReported) {
    const ToolResult segment = runVexo({"packets", path_, "--segment", "3"});
    EXPECT_EQ(segment.status, 1);
    EXPECT_EQ(segment.err, "vexo: " + path_ + ": there is no segment 3: the file has 3\n");
    const ToolResult stream = runVexo({"packets", path_, "--segment", "1", "--stream", "1"});
    EXPECT_EQ(stream.status, 1);
    EXPECT_EQ(stream.err, "vexo: " + path_ + ": segment 1 has no stream 1\n");
    const ToolResult anywhere = runVexo({"packets", path_, "--stream", "9"});
    EXPECT_EQ(anywhere.status, 1);
    EXPECT_EQ(anywhere.err, "vexo: " + path_ + ": no segment has a stream 9\n");
    EXPECT_EQ(runVexo({"packets", path_, "--segment", "x"}).status, 2);
}

TEST_F(PacketsCommand, AnEmptyFileHasNoSegmentToWorkOn) {
    const std::string empty = dir_.file("empty.avi");
    writeBytes(empty, {});
    // Naming segment 0 must not change the message to one about an absent segment: the empty file
    // is reported first.
    const std::vector<std::string> commands[] = {{"packets", empty},
                                                 {"packets", empty, "--segment", "0"},
                                                 {"extract", empty, "--segment", "0", "-o", dir_.file("out.avi")}};
    for (const auto& args : commands) {
        const ToolResult r = runVexo(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "vexo: " + empty + ": not an AVI file: it is empty\n") << args[0];
        EXPECT_EQ(r.out, "") << args[0];
    }
    // The failed extract must not leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("out.avi")));
}

TEST_F(PacketsCommand, TraceSendsTheParsersMessagesToTheStandardError) {
    const std::string out = dir_.file("out");
    const std::vector<std::string> commands[] = {{"info", path_, "--json"},
                                                 {"packets", path_},
                                                 {"subs", path_, "--segment", "1", "--out", out},
                                                 {"extract", path_, "--segment", "0", "-o", out + ".avi"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        const ToolResult quiet = runVexo(command);
        ASSERT_EQ(quiet.status, 0) << quiet.err;
        EXPECT_EQ(quiet.err, "");
        std::vector<std::string> args = command;
        args.push_back("--trace");
        // The traced run names the same outputs as the quiet one, so subs and extract also have to
        // succeed when their outputs already exist.
        const ToolResult traced = runVexo(args);
        ASSERT_EQ(traced.status, 0) << traced.err;
        EXPECT_EQ(traced.out, quiet.out);  // the standard output stays as it was
        // All three messages belong to segment 0, so they are expected even when subs is asked for
        // segment 1. The 20 is the size of "Title=Rich": ten UTF-16 units of two bytes.
        for (const char* message : {"strn: Commentary - fr;03\n", "Size MetaData: 20\n",
                                    "Number of tracks: vid(1) aud(2) sub(2)\nIndex Type(1) chunks(6)\n"}) {
            EXPECT_NE(traced.err.find(message), std::string::npos) << message << traced.err;
        }
    }
}

// --segment and --stream of packets, subs and extract take plain decimal numbers only.
TEST_F(PacketsCommand, CountsAreDecimalNumbers) {
    struct Case {
        const char* value;
        int status;
        const char* message;  // after "vexo: FILE: ", for status 1
    };
    // The long value is above the largest 64-bit number. Read as octal, "010" would be 8, which is
    // absent too and also gives status 1, so only the 10 in the message shows that it was read as
    // decimal.
    const Case cases[] = {
        {"-1", 2, nullptr},
        {"99999999999999999999", 2, nullptr},
        {"0x1", 2, nullptr},
        {"+1", 2, nullptr},
        {"", 2, nullptr},
        {"010", 1, "there is no segment 10: the file has 3"},  // not octal
        {"0009", 1, "there is no segment 9: the file has 3"},
    };
    const std::string out = dir_.file("out");
    const std::vector<std::string> commands[] = {
        {"packets", path_}, {"subs", path_, "--out", out}, {"extract", path_, "-o", out + ".bin"}};
    for (const auto& command : commands) {
        for (const Case& c : cases) {
            SCOPED_TRACE(command[0] + " --segment " + c.value);
            std::vector<std::string> args = command;
            args.insert(args.end(), {"--segment", c.value});
            const ToolResult r = runVexo(args);
            EXPECT_EQ(r.status, c.status) << r.err;
            if (c.message) {
                EXPECT_EQ(r.err, "vexo: " + path_ + ": " + c.message + "\n");
            }
        }
        std::vector<std::string> args = command;
        // The segment is valid here, so the status can only come from the stream's value.
        args.insert(args.end(), {"--segment", "01", "--stream", "-1"});
        EXPECT_EQ(runVexo(args).status, 2) << command[0];
    }
    // Leading zeros read as decimal: segment 1's stream 0.
    const ToolResult r = runVexo({"packets", path_, "--segment", "01", "--stream", "00"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, packetListing(only(1, 0)));
}

TEST_F(PacketsCommand, SegmentsThatDoNotParseAreReportedAndTheRestListed) {
    FileWriter file = std::move(rich_.file);
    // Only the four tag bytes change, so the sizes and the places of the segments stay as they
    // were and segment 2 can still be found.
    file.overwrite(file.segments()[1].start, std::as_bytes(std::span("RIFX", 4)));
    writeBytes(path_, file.bytes());
    const ToolResult r = runVexo({"packets", path_});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vexo: " + path_ + ": segment 1 at offset " + std::to_string(file.segments()[1].start) +
                         ": segment tag is \"RIFX\", not \"RIFF\" or \"MRIF\"\n");
    // The segment after the damaged one keeps its number 2; it does not move up to 1.
    std::vector<WrittenEntry> kept = only(0, std::nullopt);
    const auto last = only(2, std::nullopt);
    kept.insert(kept.end(), last.begin(), last.end());
    EXPECT_EQ(r.out, packetListing(kept));
}

TEST_F(PacketsCommand, SubtitleChunksPastTheEndHaveNoTimes) {
    // The index of the menu segment (00dc, 01sb, 00dc) stays whole; its subtitle entry is made to point
    // at bytes the file does not have, or at too few of them for a time range.
    struct Case {
        const char* what;
        std::uint64_t offsetDelta;  // added to the entry's offset field
        std::optional<std::int64_t> start, end;
    };
    const SegmentLayout& menu = rich_.file.segments()[2];
    const WrittenEntry sub = only(2, 1).front();
    // Skips the index chunk's 8-byte header and one 16-byte entry, the first 00dc, to reach the
    // 01sb entry. Its offset field is 8 bytes in, after the id and the flags.
    const std::uint64_t entry = *menu.indexPosition + 8 + 16;
    // Bytes from the start of the subtitle data to the end of the file. Moving the entry by left -
    // 10 leaves 10 bytes, fewer than the 27 characters of a time range.
    const std::uint64_t left = rich_.file.bytes().size() - sub.position;
    const Case cases[] = {
        {"in place", 0, sub.start, sub.end},
        {"past the end of the file", 1'000'000, std::nullopt, std::nullopt},
        {"fewer bytes left than the time range", left - 10, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that one case's patch does not carry over to the next.
        FileWriter file = rich_.file;
        // Turns a data position back into the offset the index stores. The "in place" case, with a
        // delta of 0, shows that this arithmetic is right before the others rely on it.
        const std::uint64_t offset = sub.position - menu.moviPosition - 16 + c.offsetDelta;
        file.overwriteU32LE(entry + 8, static_cast<std::uint32_t>(offset));
        writeBytes(path_, file.bytes());
        WrittenEntry expected = sub;
        // The listing still gives the position the index leads to, with the length and the frame
        // unchanged; only the times, which need the packet's bytes, become "-".
        expected.position += c.offsetDelta;
        expected.start = c.start;
        expected.end = c.end;
        const ToolResult r = runVexo({"packets", path_, "--segment", "2", "--stream", "1"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, packetListing({expected}));
    }
}

}  // namespace
}  // namespace vexo::tooltest
