// vexo extract: a segment of a file as a standalone file, or one stream's chunk data.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "support/CountOption.h"
#include "support/FileReader.h"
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

// Copies are made through one buffer of this size, whatever the sizes in the file say.
constexpr std::size_t kCopyBlock = 1 << 20;

class Extractor {
public:
    Extractor(FileReader& reader, const ExtractOptions& options) : reader_(reader), options_(options) {}

    // Why the file does not have length bytes at position; none when it does.
    std::optional<std::string> rangeProblem(std::uint64_t position, std::uint64_t length) const {
        if (position <= reader_.size() && length <= reader_.size() - position) return std::nullopt;
        return "the bytes at offset " + std::to_string(position) + " (" + std::to_string(length) +
               " bytes) reach past the end of the file (" + std::to_string(reader_.size()) + " bytes)";
    }

    // Copies length bytes at position (within the file) to the output; false with the reason when a read fails.
    bool copy(std::uint64_t position, std::uint64_t length) {
        buffer_.resize(kCopyBlock);
        while (length > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, kCopyBlock));
            if (reader_.syncRead(position, std::span(buffer_).first(n)) != kS_OK) {
                failure_ = "reading at offset " + std::to_string(position) + " failed";
                return false;
            }
            out_.write(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::streamsize>(n));
            position += n;
            length -= n;
        }
        return true;
    }

    bool open() {
        out_.open(options_.output, std::ios::binary | std::ios::trunc);
        return out_.is_open();
    }
    // Closes the output; false when it could not be written in full.
    bool close() {
        out_.close();
        return !out_.fail();
    }
    // Only a plain file is removed: the output may be a device or a link the user gave.
    void discard() {
        out_.close();
        std::error_code ec;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(options_.output, ec))) {
            std::filesystem::remove(options_.output, ec);
        }
    }
    const std::string& failure() const { return failure_; }

private:
    FileReader& reader_;
    const ExtractOptions& options_;
    std::ofstream out_;
    std::vector<std::byte> buffer_;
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
            return reportFailure(options.file, where + " has no stream " + std::to_string(*options.stream) + ": it has " +
                                                   std::to_string(h.streamCount()));
        }
        const StreamIndex& index = h.index(*options.stream);
        for (std::size_t e = 0; e < index.entryCount(); ++e)
            pieces.emplace_back(*h.chunkDataPosition(*options.stream, e), *index.length(e));
    }

    // Opening the output truncates it: were it the input, the input would be lost.
    std::error_code ec;
    if (std::filesystem::equivalent(options.file, options.output, ec)) {
        return reportFailure(options.output, "cannot write: it is the file being read");
    }
    Extractor extractor(reader, options);
    // Every piece is checked before the output is touched, so that a file that does not hold them
    // leaves no output behind and changes nothing that was there.
    for (const auto& [position, length] : pieces) {
        if (const auto problem = extractor.rangeProblem(position, length)) {
            return reportFailure(options.file, where + ": " + *problem);
        }
    }
    if (!extractor.open()) return reportFailure(options.output, "cannot write: " + std::string(std::strerror(errno)));
    for (const auto& [position, length] : pieces) {
        if (!extractor.copy(position, length)) {
            extractor.discard();
            return reportFailure(options.file, where + ": " + extractor.failure());
        }
    }
    if (!extractor.close()) {
        extractor.discard();
        return reportFailure(options.output, "cannot write");
    }
    return kExitOk;
}

}  // namespace

void registerExtractCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<ExtractOptions>();
    CLI::App* command = app.add_subcommand("extract", "Write a segment as a standalone file, or one stream's chunk data");
    command->add_option("FILE", options->file, "The file to read")->required();
    command->add_option("--segment", options->segment, "The N-th segment (from 0, in file order)")
        ->required()
        ->transform(countOption());
    command->add_option("--stream", options->stream, "Write only this stream's chunk data, in index order")
        ->transform(countOption());
    command->add_option("-o,--output", options->output, "The file to write")->required();
    options->trace.addTo(command);
    command->callback([options, &exitStatus] { exitStatus = runExtract(*options); });
}

}  // namespace vexo::cli
