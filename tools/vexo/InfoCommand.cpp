// vexo info: every segment of a file as the demultiplexer parses it, with its streams.
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "Command.h"
#include "container/CodeTables.h"
#include "container/ContainerError.h"
#include "container/Records.h"
#include "support/FileReader.h"
#include "support/SegmentWalk.h"
#include "support/Utf.h"

namespace vexo::cli {

namespace {

using Json = nlohmann::ordered_json;

struct InfoOptions {
    std::string file;
    bool json = false;
};

struct StreamFacts {
    std::string language;
    std::string type;
};

StreamFacts factsOf(const SegmentHeader& h, std::size_t i) {
    const auto name = h.name(i);
    if (!name) return {};
    const auto bytes = nameBytes(*name);
    std::u16string_view type;
    if (h.kind(i) == StreamKind::Audio) type = audioTypeName(bytes);
    if (h.kind(i) == StreamKind::Subtitle) type = subtitleTypeName(bytes);
    return {utf16ToUtf8(languageName(bytes)), utf16ToUtf8(type)};
}

Json streamJson(const SegmentHeader& h, std::size_t i) {
    const StreamFacts facts = factsOf(h, i);
    Json s;
    s["number"] = i;
    s["kind"] = kindName(h.kind(i));
    s["entries"] = h.entryCount(i);
    s["key_entries"] = h.index(i).keyCount();
    s["name"] = h.name(i) ? Json(nameToUtf8(*h.name(i))) : Json(nullptr);
    s["language"] = facts.language;
    s["type"] = facts.type;
    if (h.kind(i) == StreamKind::Video || h.kind(i) == StreamKind::Subtitle) {
        const auto format = readRecord<BitmapInfoHeader>(h.formatBlock(i));
        s["compression"] = printableFourCC(format->compression);
        s["width"] = format->width;
        s["height"] = format->height;
    } else if (h.kind(i) == StreamKind::Audio) {
        const auto format = readRecord<WaveFormatEx>(h.formatBlock(i));
        s["format_tag"] = format->formatTag;
        s["channels"] = format->channels;
        s["sample_rate"] = format->samplesPerSec;
        s["avg_bytes_per_sec"] = format->avgBytesPerSec;
        s["block_align"] = format->blockAlign;
        s["bits_per_sample"] = format->bitsPerSample;
    }
    return s;
}

Json segmentJson(const SegmentEntry& segment) {
    const SegmentHeader& h = segment.header;
    Json s;
    s["start"] = segment.start;
    s["tag"] = segment.tag;
    s["size"] = segment.size ? Json(*segment.size) : Json(nullptr);
    s["menu_segment"] = segment.tag == "MRIF";
    s["parsed"] = segment.parsed;
    s["error"] = segment.parsed ? Json(nullptr) : Json(segment.reason());
    s["movi"] = segment.parsed ? Json(h.moviPosition()) : Json(nullptr);
    s["avg_frame_duration"] = segment.parsed ? Json(h.averageFrameDuration()) : Json(nullptr);
    s["video_count"] = segment.parsed ? h.videoCount() : 0;
    s["audio_count"] = segment.parsed ? h.audioCount() : 0;
    s["subtitle_count"] = segment.parsed ? h.subtitleCount() : 0;
    s["metadata_size"] = segment.parsed ? h.metadataSize() : 0;
    s["has_menu_list"] = segment.hasMenuList;
    Json streams = Json::array();
    if (segment.parsed) {
        for (std::size_t i = 0; i < h.streamCount(); ++i) streams.push_back(streamJson(h, i));
    }
    s["streams"] = std::move(streams);
    return s;
}

void printText(const std::string& file, std::uint64_t size, const std::vector<SegmentEntry>& segments) {
    std::ostringstream out;
    out << "file " << file << ", " << size << " bytes, " << segments.size() << " segment"
        << (segments.size() == 1 ? "" : "s") << '\n';
    for (std::size_t n = 0; n < segments.size(); ++n) {
        const SegmentEntry& segment = segments[n];
        const SegmentHeader& h = segment.header;
        out << "segment " << n << " at " << segment.start << ": \"" << segment.tag << "\"";
        if (segment.size) out << ", size " << *segment.size;
        if (segment.hasMenuList) out << ", menu list";
        out << '\n';
        if (!segment.parsed) {
            out << "  error: " << segment.reason() << '\n';
            continue;
        }
        out << "  movi at " << h.moviPosition() << ", average frame duration " << h.averageFrameDuration()
            << ", streams: " << h.videoCount() << " video, " << h.audioCount() << " audio, " << h.subtitleCount()
            << " subtitle, metadata " << h.metadataSize() << " bytes\n";
        for (std::size_t i = 0; i < h.streamCount(); ++i) {
            out << "  stream " << i << ": " << kindName(h.kind(i));
            if (h.kind(i) == StreamKind::Video || h.kind(i) == StreamKind::Subtitle) {
                const auto format = readRecord<BitmapInfoHeader>(h.formatBlock(i));
                out << " \"" << printableFourCC(format->compression) << "\" " << format->width << "x" << format->height;
            } else if (h.kind(i) == StreamKind::Audio) {
                const auto format = readRecord<WaveFormatEx>(h.formatBlock(i));
                out << " format " << format->formatTag << ", " << format->channels << " channels, "
                    << format->samplesPerSec << " Hz, " << format->bitsPerSample << " bits";
            }
            out << ", " << h.entryCount(i) << " entries (" << h.index(i).keyCount() << " key)";
            if (const auto name = h.name(i)) {
                const StreamFacts facts = factsOf(h, i);
                out << ", name \"" << nameToUtf8(*name) << "\"";
                if (!facts.language.empty()) out << ", language " << facts.language;
                if (!facts.type.empty()) out << ", type " << facts.type;
            }
            out << '\n';
        }
    }
    std::cout << out.str();
}

int runInfo(const InfoOptions& options) {
    FileReader reader(options.file);
    if (!reader.ok()) return reportFailure(options.file, reader.error());
    const std::vector<SegmentEntry> segments = walkSegments(reader, reader.size());
    const bool usable = !segments.empty() && segments.front().parsed;

    if (options.json) {
        Json report;
        report["file"] = options.file;
        report["size"] = reader.size();
        Json list = Json::array();
        for (const SegmentEntry& segment : segments) list.push_back(segmentJson(segment));
        report["segments"] = std::move(list);
        report["menu"] = nullptr;
        std::cout << report.dump(2) << '\n';
    } else if (usable) {
        printText(options.file, reader.size(), segments);
    }
    if (segments.empty()) return reportFailure(options.file, "the file is empty");
    if (!usable) return reportFailure(options.file, describeFailure(0, segments.front()));
    return kExitOk;
}

}  // namespace

void registerInfoCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<InfoOptions>();
    CLI::App* command = app.add_subcommand("info", "Show every segment of a file with its streams");
    command->add_option("FILE", options->file, "The file to inspect")->required();
    command->add_flag("--json", options->json, "Print one JSON object (keys in docs/cli.md)");
    command->callback([options, &exitStatus] { exitStatus = runInfo(*options); });
}

}  // namespace vexo::cli
