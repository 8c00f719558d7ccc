// vexo packets: one line per index entry of a file, like a packet listing.
#include <iostream>
#include <optional>
#include <string>

#include "Command.h"
#include "support/CountOption.h"
#include "support/FileReader.h"
#include "support/PacketListing.h"
#include "support/SegmentWalk.h"
#include "support/TraceOption.h"

namespace vexo::cli {

namespace {

// Filled by the option parser and read once parsing is done. An unset segment or stream leaves
// that level unfiltered; both count from 0.
struct PacketsOptions {
    std::string file;
    std::optional<std::size_t> segment;
    std::optional<std::size_t> stream;
    bool json = false;
    TraceOption trace;
};

constexpr const char* kHeaderLine =
    "segment\tstream\tkind\tentry\tposition\tlength\tkey\tframe\tstart\tend\tstart_time\tend_time\n";

int runPackets(const PacketsOptions& options) {
    const TraceScope tracing(options.trace);
    FileReader reader(options.file);
    if (!reader.ok()) return reportFailure(options.file, reader.error());
    const std::vector<SegmentEntry> segments = walkSegments(reader, reader.size());
    // Checked before the first output, so a segment choice that cannot be met leaves neither a
    // header line nor an open bracket on standard output.
    if (const auto problem = segmentChoiceProblem(segments, reader.size(), options.segment)) {
        return reportFailure(options.file, *problem);
    }

    std::ostream& out = std::cout;
    out << (options.json ? "[\n" : kHeaderLine);
    // Shared by the listings of all streams through its address. If still true at the end, no
    // entry was written and the array closes as "[", newline, "]"; otherwise the last object's
    // line is ended first.
    bool first = true;
    int status = kExitOk;
    bool streamFound = false;
    for (std::size_t n = 0; n < segments.size(); ++n) {
        if (options.segment && *options.segment != n) continue;
        const SegmentEntry& segment = segments[n];
        if (!segment.parsed) {
            // A segment that did not parse fails the command but not the listing: the segments
            // after it are still written.
            status = reportFailure(options.file, describeFailure(n, segment));
            continue;
        }
        const SegmentHeader& h = segment.header;
        for (std::size_t i = 0; i < h.streamCount(); ++i) {
            if (options.stream && *options.stream != i) continue;
            streamFound = true;
            listStreamPackets(out, reader, reader.size(), n, h, i, options.json, &first);
        }
    }
    if (options.json) out << (first ? "]\n" : "\n]\n");
    out.flush();
    // Reported after the flush, so the entries that were found come out first. With one segment
    // chosen, where the walk stopped is not reported.
    if (const auto limit = walkLimitProblem(segments, reader.size()); limit && !options.segment) {
        status = reportFailure(options.file, *limit);
    }
    // Only when nothing else failed: a segment that did not parse may be the one that has the
    // stream.
    if (options.stream && !streamFound && status == kExitOk) {
        const std::string stream = std::to_string(*options.stream);
        return reportFailure(
            options.file, options.segment ? "segment " + std::to_string(*options.segment) + " has no stream " + stream
                                          : "no segment has a stream " + stream);
    }
    return status;
}

}  // namespace

void registerPacketsCommand(CLI::App& app, int& exitStatus) {
    // The callback runs after this function has returned, so it holds its own share of the
    // options; exitStatus is held by reference and must outlive the parse.
    auto options = std::make_shared<PacketsOptions>();
    CLI::App* command = app.add_subcommand("packets", "List every index entry of a file, one line per entry");
    command->add_option("FILE", options->file, "The file to list")->required();
    addSegmentOption(command, options->segment);
    addStreamOption(command, options->stream);
    command->add_flag("--json", options->json, "One JSON array of the entries, an object each (keys in docs/cli.md)");
    options->trace.addTo(command);
    command->callback([options, &exitStatus] { exitStatus = runPackets(*options); });
}

}  // namespace vexo::cli
