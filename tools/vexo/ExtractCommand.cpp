// vexo extract: a segment of a file as a standalone file, or one stream's chunk data.
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "support/ChunkCopy.h"
#include "support/CountOption.h"
#include "support/FileReader.h"
#include "support/OutputFile.h"
#include "support/SegmentWalk.h"
#include "support/TraceOption.h"

namespace vexo::cli {

namespace {

struct ExtractOptions {
    std::string file;
    std::size_t segment = 0;
    std::optional<std::size_t> stream;
    std::string output;
    TraceOption trace;
};

class Extractor {
public:
    Extractor(FileReader& reader, const ExtractOptions& options) : reader_(reader), options_(options) {}

    // Why the file does not have length bytes at position; none when it does.
    std::optional<std::string> rangeProblem(std::uint64_t position, std::uint64_t length) const {
        if (position <= reader_.size() && length <= reader_.size() - position) return std::nullopt;
        return "the bytes at offset " + std::to_string(position) + " (" + std::to_string(length) +
               " bytes) reach past the end of the file (" + std::to_string(reader_.size()) + " bytes)";
    }

    // Copies length bytes at position (within the file) to the output, gathered with the pieces before
    // it; false when a read fails (failure()) or a write (outputFailure()).
    bool copy(std::uint64_t position, std::uint64_t length) {
        if (copier_->copy(position, length)) return true;
        failure_ = copier_->readFailure();
        return false;
    }

    // The output is written beside itself and put in place only when complete: a failure leaves what
    // was there as it was.
    bool open(const std::vector<FileIdentity>& inputs) {
        out_.emplace(options_.output, inputs);
        copier_.emplace(reader_, [this](std::span<const std::byte> bytes) { return out_->write(bytes); });
        return out_->ok();
    }
    // Puts the output in place; false when it could not be written in full.
    bool close() { return copier_->finish() && out_->commit(); }
    const std::string& outputFailure() const { return out_->reason(); }
    const std::string& failure() const { return failure_; }

private:
    FileReader& reader_;
    const ExtractOptions& options_;
    std::optional<OutputFile> out_;
    std::optional<ChunkCopy> copier_;
    std::string failure_;
};

int runExtract(const ExtractOptions& options) {
    const TraceScope tracing(options.trace);
    FileReader reader(options.file);
    if (!reader.ok()) return reportFailure(options.file, reader.error());
    const std::vector<SegmentEntry> segments = walkSegments(reader, reader.size());
    if (const auto problem = segmentChoiceProblem(segments, reader.size(), options.segment)) {
        return reportFailure(options.file, *problem);
    }
    const SegmentEntry& segment = segments[options.segment];
    const std::string where = "segment " + std::to_string(options.segment);

    // What to copy: the whole segment, or each chunk of the stream in entry order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
    if (!options.stream) {
        if (!segment.size) return reportFailure(options.file, where + ": the file ends inside its size field");
        pieces.emplace_back(segment.start, segment.end() - segment.start);
    } else {
        if (!segment.parsed) return reportFailure(options.file, describeFailure(options.segment, segment));
        const SegmentHeader& h = segment.header;
        if (*options.stream >= h.streamCount()) {
            return reportFailure(options.file, where + " has no stream " + std::to_string(*options.stream) +
                                                   ": it has " + std::to_string(h.streamCount()));
        }
        const StreamIndex& index = h.index(*options.stream);
        for (std::size_t e = 0; e < index.entryCount(); ++e)
            pieces.emplace_back(*h.chunkDataPosition(*options.stream, e), *index.length(e));
    }

    Extractor extractor(reader, options);
    // Every piece is checked before the output is touched, so that a file that does not hold them
    // leaves no output behind and changes nothing that was there.
    for (const auto& [position, length] : pieces) {
        if (const auto problem = extractor.rangeProblem(position, length)) {
            return reportFailure(options.file, where + ": " + *problem);
        }
    }
    std::vector<FileIdentity> inputs;
    if (const auto input = identityOf(options.file)) inputs.push_back(*input);
    if (!extractor.open(inputs)) return reportFailure(options.output, extractor.outputFailure());
    for (const auto& [position, length] : pieces) {
        if (!extractor.copy(position, length)) {
            if (extractor.failure().empty()) return reportFailure(options.output, extractor.outputFailure());
            return reportFailure(options.file, where + ": " + extractor.failure());
        }
    }
    if (!extractor.close()) return reportFailure(options.output, extractor.outputFailure());
    return kExitOk;
}

}  // namespace

void registerExtractCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<ExtractOptions>();
    CLI::App* command =
        app.add_subcommand("extract", "Write a segment as a standalone file, or one stream's chunk data");
    command->add_option("FILE", options->file, "The file to read")->required();
    addSegmentOption(command, options->segment, "The N-th segment (from 0, in file order)")->required();
    addStreamOption(command, options->stream, "Write only this stream's chunk data, in index order");
    command->add_option("-o,--output", options->output, "The file to write")->required();
    options->trace.addTo(command);
    command->callback([options, &exitStatus] { exitStatus = runExtract(*options); });
}

}  // namespace vexo::cli
