// vexo subs: every subtitle packet of a file decoded to a PNG, with an index of what was written.
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <iostream>

#include <nlohmann/json.hpp>

#include "Command.h"
#include "authoring/PngImage.h"
#include "subtitle/SubpictureDecoder.h"
#include "subtitle/SubtitlePacket.h"
#include "support/CountOption.h"
#include "support/FileReader.h"
#include "support/OutputFile.h"
#include "support/PacketListing.h"
#include "support/SegmentWalk.h"
#include "support/TraceOption.h"

namespace vexo::cli {

namespace {

// Filled by the option parser and then read by runSubs(). An empty segment or stream means no
// restriction, so segment 0 can still be told from no choice.
struct SubsOptions {
    std::string file;
    std::string out;
    bool json = false;
    std::optional<std::size_t> segment;
    std::optional<std::size_t> stream;
    bool opaque = false;
    TraceOption trace;
};

// The column order has to match the order in which SubsRun::packet() writes its fields.
// printJson() takes its keys from here and picks a value's type by key, so renaming "file" or a
// "_time" column changes how that column is converted.
constexpr const char* kIndexHeader =
    "segment\tstream\tentry\tstart\tend\twidth\theight\tleft\ttop\tright\tbottom\tfile\tstart_time\tend_time\n";

// One picture: a decoded bitmap (4 bits per pixel, bottom-up) through the packet's four colours, colour 0
// transparent unless opaque. Empty on success, else why it could not be written; a picture that is the
// input is refused. row is reused from picture to picture.
std::string writePicture(const std::filesystem::path& path, const SubpictureHeader& h,
                         std::span<const std::byte> bitmap, bool opaque, std::vector<std::uint8_t>& row,
                         const std::vector<FileIdentity>& inputs) {
    OutputFile file(path.string(), inputs, path.parent_path().string());
    if (!file.ok()) return path.string() + ": " + file.reason();
    std::array<std::uint8_t, kSubpictureColourCount * 3> palette{};
    // Three bytes a colour, in the order red, green, blue: colour 2 fills palette[6] to
    // palette[8].
    for (std::size_t i = 0; i < kSubpictureColourCount; ++i) {
        const SubpictureColour c = h.colour(i);
        palette[i * 3] = c.red;
        palette[i * 3 + 1] = c.green;
        palette[i * 3 + 2] = c.blue;
    }
    // A PNG palette entry without an alpha value is opaque, so this single 0 makes colour 0
    // transparent and leaves the others as they are.
    static constexpr std::uint8_t kTransparentZero[1] = {0};
    const PngLayout layout{h.width, h.height, PngColourType::Palette, palette,
                           opaque ? std::span<const std::uint8_t>{} : std::span(kTransparentZero)};
    row.resize(h.width);
    const std::string error = writePng(
        layout,
        [&](std::uint32_t line) {
            // One byte per pixel goes into the row, holding a colour number rather than a colour;
            // the palette above gives it its meaning.
            for (std::uint32_t x = 0; x < h.width; ++x) row[x] = decodedPixel(bitmap, h.width, h.height, x, line);
            return row.data();
        },
        [&](std::span<const std::byte> bytes) { return file.write(bytes); });
    // The system's reason when a write failed, else libpng's.
    if (!file.ok()) return path.string() + ": " + file.reason();
    if (!error.empty()) return path.string() + ": cannot write: " + error;
    // Reached only when neither the file nor writePng() reported an error, so a half-written
    // picture is never committed.
    if (!file.commit()) return path.string() + ": " + file.reason();
    return {};
}

// Carries one run: runSubs() calls stream() for each chosen stream, which calls packet() per entry
// and passes the finished line on to the index. A failed packet is reported and noted in the
// status, and the run goes on. The options, the reader and the index are held by reference and
// must outlive this object.
class SubsRun {
public:
    SubsRun(const SubsOptions& options, FileReader& reader, OutputFile& index, std::vector<FileIdentity> inputs)
        : options_(options), reader_(reader), indexFile_(index), inputs_(std::move(inputs)) {}

    void stream(std::size_t segment, const SegmentHeader& h, std::size_t stream) {
        const StreamIndex& entries = h.index(stream);
        for (std::size_t e = 0; e < entries.entryCount(); ++e) {
            packet(segment, stream, e, *h.chunkDataPosition(stream, e), *entries.length(e));
            // The index goes out line by line, not held whole.
            const std::string line = index_.str();
            indexFile_.write(std::as_bytes(std::span(line.data(), line.size())));
            // The copy keeps its closing newline, which printJson() accepts as the end of the last
            // column. Without --json nothing is kept, so memory does not grow with the number of
            // packets.
            if (options_.json) lines_.push_back(line);
            // Emptied here because packet() only appends; otherwise the next line would repeat
            // this one.
            index_.str({});
        }
    }
    [[nodiscard]] int status() const { return status_; }
    // Nothing sets the status back to kExitOk, so one bad packet decides the exit status even when
    // later ones succeed.
    void fail(const std::string& reason) { status_ = reportFailure(options_.file, reason); }
    void failOutput(const std::string& path, const std::string& reason) { status_ = reportFailure(path, reason); }

private:
    // Writes exactly one index line, whichever way it ends. Each return comes after one call of
    // end(), which is given a "-" for every column up to "file" that has not been written yet, so
    // that the columns stay aligned.
    void packet(std::size_t segment, std::size_t stream, std::size_t entry, std::uint64_t position,
                std::uint64_t length) {
        // The times in seconds close the line, whatever ended it.
        std::optional<TimeRange> times;
        // Captures times by reference, so a call made after times is set writes seconds and an
        // earlier one writes two "-".
        const auto end = [&](const char* rest) {
            index_ << rest;
            if (times)
                index_ << '\t' << secondsText(times->start) << '\t' << secondsText(times->end) << '\n';
            else
                index_ << "\t-\t-\n";
        };
        const std::string where = "segment " + std::to_string(segment) + " stream " + std::to_string(stream) +
                                  " entry " + std::to_string(entry) + ": ";
        index_ << segment << '\t' << stream << '\t' << entry << '\t';
        const std::uint64_t fileSize = reader_.size();
        // The position is tested first, so the subtraction cannot wrap, and position + length,
        // which could, is never formed. With a file of 1000 bytes and a packet at 990 of length
        // 20, 20 > 10 refuses it.
        if (position > fileSize || length > fileSize - position) {
            // Nine columns are still open here: start, end, the six of the header, and file.
            end("-\t-\t-\t-\t-\t-\t-\t-\t-");
            fail(where + "the packet runs past the end of the file");
            return;
        }
        // Sized only after the range check, so a wrong length cannot ask for more memory than the
        // file has bytes.
        packet_.resize(static_cast<std::size_t>(length));
        const ReadOutcome read = readAt(reader_, fileSize, position, packet_);
        if (read.bytes < packet_.size()) {
            end("-\t-\t-\t-\t-\t-\t-\t-\t-");
            fail(where + "the packet cannot be read");
            return;
        }
        // A packet shorter than the time text gives a shorter view instead of a read past its end.
        const std::size_t textLength = std::min(packet_.size(), kTimeRangeLength);
        times = timeRangeToTimes(std::string_view(reinterpret_cast<const char*>(packet_.data()), textLength));
        index_ << times->start << '\t' << times->end << '\t';

        const std::optional<SubpictureHeader> header = unpackSubpictureHeader(packet_);
        if (!header) {
            // The start and end are already on the line, so seven columns remain: six from the
            // header, and file.
            end("-\t-\t-\t-\t-\t-\t-");
            fail(where + "the packet is shorter than its " + std::to_string(kSubpictureHeaderSize) + "-byte header");
            return;
        }
        const SubpictureHeader& h = *header;
        index_ << h.width << '\t' << h.height << '\t' << h.left << '\t' << h.top << '\t' << h.right << '\t' << h.bottom
               << '\t';
        // An empty picture is not a failure: its line has "-" as the file and the status is left
        // alone.
        if (h.width == 0 || h.height == 0) {
            end("-");  // no pixels, no picture
            return;
        }
        const auto bitmap = decodeSubpictureToBuffer(h, decoded_);
        if (!bitmap) {
            end("-");
            fail(where + "a bitmap of " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                 " pixels is larger than the decoder takes");
            return;
        }
        // Made of numbers only, and no two packets of a run share all three: entry 5 of stream 2
        // in segment 0 gives segment0-stream2-entry5.png.
        const std::string name = "segment" + std::to_string(segment) + "-stream" + std::to_string(stream) + "-entry" +
                                 std::to_string(entry) + ".png";
        const std::string error =
            writePicture(std::filesystem::path(options_.out) / name, h, *bitmap, options_.opaque, row_, inputs_);
        if (!error.empty()) {
            end("-");
            fail(where + error);
            return;
        }
        // The name enters the index only after writePicture() has committed the file, so a listed
        // name stands for a picture that was written.
        end(name.c_str());
    }

    const SubsOptions& options_;
    FileReader& reader_;
    OutputFile& indexFile_;
    const std::vector<FileIdentity> inputs_;

public:
    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }

private:
    std::ostringstream index_;        // the packet's line
    std::vector<std::string> lines_;  // every line written, for --json
    int status_ = kExitOk;
    // Reused from packet to packet.
    std::vector<std::byte> packet_;
    std::vector<std::byte> decoded_;
    std::vector<std::uint8_t> row_;
};

// The index's lines as one JSON array on the standard output: an object a packet, the columns' names as
// keys, numbers as numbers, "-" as null.
void printJson(std::string_view header, const std::vector<std::string>& lines) {
    std::vector<std::string> keys;
    for (std::size_t at = 0; at < header.size();) {
        // The header ends with a newline, so each name has a separator after it and end is never
        // npos. "segment" takes 0 to 6, end is 7 and the next name starts at 8.
        const std::size_t end = header.find_first_of("\t\n", at);
        keys.emplace_back(header.substr(at, end - at));
        at = end + 1;
    }
    // The ordered kind keeps the keys in column order; plain json would sort them by name.
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const std::string& line : lines) {
        nlohmann::ordered_json row = nlohmann::ordered_json::object();
        std::size_t at = 0;
        for (const std::string& key : keys) {
            const std::size_t end = std::min(line.find_first_of("\t\n", at), line.size());
            // A line that runs out of columns gives "-", and so null, for the keys that are left.
            const std::string value = at < line.size() ? line.substr(at, end - at) : "-";
            at = end + 1;
            // The order of the tests matters: "-" would make the number conversions throw, and
            // std::stoll would silently cut a time such as 12.5 to 12.
            if (value == "-")
                row[key] = nullptr;
            else if (key == "file")
                row[key] = value;
            else if (key.ends_with("_time"))
                row[key] = std::stod(value);
            else
                row[key] = std::stoll(value);
        }
        out.push_back(std::move(row));
    }
    // With the replace handler, bytes that are not valid UTF-8 become replacement characters; the
    // default handler would throw.
    std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

// The input is opened and the segment choice checked before anything is created, so a wrong file
// or number leaves no folder behind.
int runSubs(const SubsOptions& options) {
    const TraceScope tracing(options.trace);
    FileReader reader(options.file);
    if (!reader.ok()) return reportFailure(options.file, reader.error());
    const std::vector<SegmentEntry> segments = walkSegments(reader, reader.size());
    if (const auto problem = segmentChoiceProblem(segments, reader.size(), options.segment)) {
        return reportFailure(options.file, *problem);
    }

    std::error_code ec;
    std::filesystem::create_directories(options.out, ec);
    // The error code is tested and not the returned bool, which is also false when the folder
    // already exists.
    if (ec) return reportFailure(options.out, "cannot create: " + ec.message());
    // Neither the index nor a picture may land on the input, whatever links lead there.
    std::vector<FileIdentity> inputs;
    if (const auto input = identityOf(options.file)) inputs.push_back(*input);
    const std::string indexPath = (std::filesystem::path(options.out) / "index.tsv").string();
    OutputFile index(indexPath, inputs, options.out);
    if (!index.ok()) return reportFailure(indexPath, index.reason());
    index.write(std::as_bytes(std::span(kIndexHeader, std::strlen(kIndexHeader))));

    SubsRun run(options, reader, index, inputs);
    bool streamFound = false;
    for (std::size_t n = 0; n < segments.size(); ++n) {
        // Skipping inside the loop keeps n as the segment's number in the file, which the index
        // and the picture names show.
        if (options.segment && *options.segment != n) continue;
        const SegmentEntry& segment = segments[n];
        if (!segment.parsed) {
            run.fail(describeFailure(n, segment));
            continue;
        }
        const SegmentHeader& h = segment.header;
        for (std::size_t i = 0; i < h.streamCount(); ++i) {
            if (options.stream && *options.stream != i) continue;
            if (h.kind(i) != StreamKind::Subtitle) continue;
            // Set after the kind test, so a stream that exists but is not a subtitle stream counts
            // as not found.
            streamFound = true;
            run.stream(n, h, i);
        }
    }
    // The index is put in place even when packets failed: it lists them with "-".
    if (!index.commit()) run.failOutput(indexPath, index.reason());
    if (options.json) printJson(kIndexHeader, run.lines());
    if (const auto limit = walkLimitProblem(segments, reader.size()); limit && !options.segment) run.fail(*limit);
    // Left out after another failure: a segment that could not be parsed may have held the stream.
    if (options.stream && !streamFound && run.status() == kExitOk) {
        const std::string stream = std::to_string(*options.stream);
        run.fail(options.segment ? "segment " + std::to_string(*options.segment) + " has no subtitle stream " + stream
                                 : "no segment has a subtitle stream " + stream);
    }
    return run.status();
}

}  // namespace

void registerSubsCommand(CLI::App& app, int& exitStatus) {
    // Shared with the callback, which runs during parsing, after this function has returned.
    // exitStatus is captured by reference and must still exist then.
    auto options = std::make_shared<SubsOptions>();
    CLI::App* command =
        app.add_subcommand("subs", "Decode every subtitle packet of a file to a PNG, with an index of them");
    command->add_option("FILE", options->file, "The file to read")->required();
    command->add_flag("--json", options->json, "Also print the index as one JSON array (keys in docs/cli.md)");
    command
        ->add_option("-o,--out,--output", options->out, "The folder for index.tsv and the pictures (made if missing)")
        ->required();
    addSegmentOption(command, options->segment);
    addStreamOption(command, options->stream);
    command->add_flag("--opaque", options->opaque, "Keep colour 0 opaque instead of transparent");
    options->trace.addTo(command);
    command->callback([options, &exitStatus] { exitStatus = runSubs(*options); });
}

}  // namespace vexo::cli
