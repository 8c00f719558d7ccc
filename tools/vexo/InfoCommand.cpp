// vexo info: every segment of a file as the demultiplexer parses it, with its streams; and the summary of
// its menu as the navigation loads it: languages with their menus, titles with chapters and tracks.
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.h"
#include "container/CodeTables.h"
#include "container/ContainerError.h"
#include "container/Records.h"
#include "menu/MenuNodes.h"
#include "menu/MenuTags.h"
#include "playback/MenuDriver.h"
#include "support/MediaTime.h"
#include "support/AudioFormatNames.h"
#include "support/Diagnostics.h"
#include "support/FileNavigation.h"
#include "support/FileReader.h"
#include "support/SegmentWalk.h"
#include "support/TraceOption.h"
#include "support/Utf.h"

namespace vexo::cli {

namespace {

using Json = nlohmann::ordered_json;

// Builds one report per file from two independent readings: the segment walk, which yields headers
// and streams, and a MenuDriver loaded from the same reader, which yields the menu. The menu is
// first copied into plain summary structs, so the JSON and text printers work from the same data
// and never touch the driver. Facts about streams are instead read straight from each
// SegmentHeader by both printers. runInfo goes through the files and calls infoOf for each, which
// either prints its report or appends it to a shared JSON array. Failures are reported after the
// report itself, and the highest status becomes the exit status.
struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
    TraceOption trace;
};

// Language and type as read out of a stream's name. An empty string means that the name gave
// nothing, and the text report then leaves the item out.
struct StreamFacts {
    std::string language;
    std::string type;
};

// Both facts come from the name's bytes, so a stream without a name yields two empty strings. The
// type table depends on the kind: audio and subtitles each have their own, while a video stream
// keeps an empty type even when its name gives a language.
StreamFacts factsOf(const SegmentHeader& h, std::size_t i) {
    const auto name = h.name(i);
    if (!name) return {};
    const auto bytes = nameBytes(*name);
    std::u16string_view type;
    if (h.kind(i) == StreamKind::Audio) type = audioTypeName(bytes);
    if (h.kind(i) == StreamKind::Subtitle) type = subtitleTypeName(bytes);
    return {utf16ToUtf8(languageName(bytes)), utf16ToUtf8(type)};
}

// Builds the JSON for stream i, which must be below streamCount(). The object is an ordered_json,
// which keeps keys in insertion order, so moving an assignment moves the key in the report.
Json streamJson(const SegmentHeader& h, std::size_t i) {
    const StreamFacts facts = factsOf(h, i);
    Json s;
    // Streams count from 0 here and in the text report, unlike titles, chapters and tracks, which
    // count from 1.
    s["number"] = i;
    s["kind"] = streamKindName(h.kind(i));
    s["entries"] = h.entryCount(i);
    s["key_entries"] = h.index(i).keyCount();
    // A missing name is null, whereas language and type become empty strings in that case; a
    // reader of the JSON can tell an unnamed stream only by this key.
    s["name"] = h.name(i) ? Json(nameToUtf8(*h.name(i))) : Json(nullptr);
    s["language"] = facts.language;
    s["type"] = facts.type;
    // The format block holds a different record for each kind, so the kind must be tested before
    // the block is read. Video and subtitles share the bitmap header; the keys that follow
    // therefore differ between audio and the other two.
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

// Gives every segment the same set of keys whether or not it parsed, so a consumer need not test
// for missing ones. In a segment that failed, the error is filled in, single facts are null,
// counts are 0 and the stream list is empty.
Json segmentJson(const SegmentEntry& segment) {
    const SegmentHeader& h = segment.header;
    Json s;
    s["start"] = segment.start;
    s["tag"] = segment.tag;
    s["size"] = segment.size ? Json(*segment.size) : Json(nullptr);
    // Judged by the tag alone, so it is set even for a segment that did not parse. It is separate
    // from has_menu_list, which the walk supplies.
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
    // The header is read for streams only after a successful parse; otherwise the array stays
    // empty rather than null.
    if (segment.parsed) {
        for (std::size_t i = 0; i < h.streamCount(); ++i) streams.push_back(streamJson(h, i));
    }
    s["streams"] = std::move(streams);
    return s;
}

// ---- the menu summary: one description of what the navigation sees, printed by both forms -------------

struct CatalogLine {
    std::size_t number = 0;  // from 1, as the catalogue numbers it
    std::int32_t id = -1;
    std::string name;                 // in the menus' language
    std::optional<std::string> code;  // tracks: the track code
    std::string language;             // tracks: the track's own language code
};

// A title's own line together with the lines of its three catalogues, each numbered from 1 within
// this title.
struct TitleSummary {
    CatalogLine title;
    std::vector<CatalogLine> chapters;
    std::vector<CatalogLine> audio;
    std::vector<CatalogLine> subtitles;
};

struct MenuEntry {
    std::int32_t id = -1;
    std::string name;
    std::string type;
    std::size_t buttons = 0;
};

struct LanguageSummary {
    std::string code;
    std::int32_t startingMenu = -1;
    std::int32_t rootMenu = -1;
    std::vector<MenuEntry> menus;
};

// Plain copies of all that the printers need, so that nothing here refers to the model once its
// lock is released. The defaults stand when the driver hands over no model: version 0 and empty
// lists.
struct MenuSummary {
    std::int32_t version = 0;
    std::string defaultLanguage;
    std::string language;  // of the menus the navigation chose
    std::vector<LanguageSummary> languages;
    std::vector<TitleSummary> titles;
};

// Turns a catalogue into one line per entry, in the same order and without skipping any; summarise
// relies on this when it pairs titles with their catalogues by index. It needs the model for track
// languages, so it is called with the model in hand.
std::vector<CatalogLine> linesOf(const Catalog& catalog, const VexoMediaManager& model) {
    std::vector<CatalogLine> lines;
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        const CatalogEntry& entry = catalog[i];
        // The number is the position plus one: the entry at index 0 is printed as 1, whatever its
        // id.
        CatalogLine line{i + 1, entry.id, utf16ToUtf8(entry.name), entry.code, {}};
        if (entry.code) {
            // The catalogue entry has no language of its own here, so the track node is looked up
            // by id and tag. If no such node is found, or it is of another class, the line is kept
            // with an empty language.
            if (const auto* track = dynamic_cast<const MediaTrack*>(model.findByIdAndTag(entry.id, tags::MediaTrack))) {
                line.language = utf16ToUtf8(track->getLanguageCode());
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The catalogues of one title, as the driver gives them (empty when it gives none).
struct TitleCatalogs {
    Catalog chapters, audio, subtitles;
};

// Works in two passes: first the driver's catalogue queries, then one visit to the model that
// copies the languages and turns the saved catalogues into lines. Moving a query into the callback
// would make it run while the lock is held.
MenuSummary summarise(const MenuDriver& driver) {
    MenuSummary summary;
    summary.language = utf16ToUtf8(driver.currentLanguage());
    // The driver's own queries first: the model is read under its lock, where they cannot be made.
    Catalog titles;
    std::vector<TitleCatalogs> perTitle;
    // Remembered because a failed title query must not hide the languages: they are still copied
    // below, and only the titles are left out.
    const bool haveTitles = driver.titleCatalog(titles) == NavResult::Done;
    if (haveTitles) {
        for (const CatalogEntry& title : titles) {
            TitleCatalogs c;
            // A query that does not end in Done has its catalogue emptied, so partial entries
            // never reach the report. The title still gets its element in perTitle, which keeps
            // that vector the same length as titles.
            if (driver.chapterCatalog(title.id, c.chapters) != NavResult::Done) c.chapters.clear();
            if (driver.audioTrackCatalog(title.id, c.audio) != NavResult::Done) c.audio.clear();
            if (driver.subtitleTrackCatalog(title.id, c.subtitles) != NavResult::Done) c.subtitles.clear();
            perTitle.push_back(std::move(c));
        }
    }
    driver.withModel([&](const VexoMediaManager* loaded) {
        if (loaded == nullptr) return;
        const VexoMediaManager& model = *loaded;
        summary.version = model.getMenuVersion();
        summary.defaultLanguage = utf16ToUtf8(model.getDefaultLanguage());
        for (const LanguageMenus* menus : model.getLanguageMenus()) {
            LanguageSummary language{
                utf16ToUtf8(menus->getLanguageCode()), menus->getStartingMenuID(), menus->getRootMenuID(), {}};
            // Nodes are chosen by tag and then checked by class, so a node that carries the tag
            // but is not a VexoMediaMenu is passed over.
            for (const MenuNode* node : menus->getChildrenByTagName(tags::VexoMediaMenu)) {
                const auto* menu = dynamic_cast<const VexoMediaMenu*>(node);
                if (menu == nullptr) continue;
                language.menus.push_back({menu->getObjectID(), utf16ToUtf8(menu->getMenuName()),
                                          utf16ToUtf8(menu->getMenuType()),
                                          menu->getChildrenByTagName(tags::ButtonMenu).size()});
            }
            summary.languages.push_back(std::move(language));
        }
        // Leaves only the callback; the version, default language and menus already copied remain
        // in the summary.
        if (!haveTitles) return;
        const std::vector<CatalogLine> titleLines = linesOf(titles, model);
        // Index i means the same title in titleLines and perTitle, since both were built from
        // titles with one element for each entry.
        for (std::size_t i = 0; i < titleLines.size(); ++i) {
            summary.titles.push_back({titleLines[i], linesOf(perTitle[i].chapters, model),
                                      linesOf(perTitle[i].audio, model), linesOf(perTitle[i].subtitles, model)});
        }
    });
    return summary;
}

// The flag selects the key set: with tracks, each object also has code and language, with null for
// a missing code; for chapters these two keys are absent altogether.
Json catalogJson(const std::vector<CatalogLine>& lines, bool tracks) {
    Json list = Json::array();
    for (const CatalogLine& line : lines) {
        Json j;
        j["number"] = line.number;
        j["id"] = line.id;
        if (tracks) j["code"] = line.code ? Json(*line.code) : Json(nullptr);
        j["name"] = line.name;
        if (tracks) j["language"] = line.language;
        list.push_back(std::move(j));
    }
    return list;
}

// Mirrors MenuSummary key for key. A braced list of string-first pairs becomes a JSON object in
// this library, while the lists are made with Json::array(), so that an empty one prints as [] and
// not as null.
Json menuJson(const MenuSummary& summary) {
    Json menu;
    menu["version"] = summary.version;
    menu["default_language"] = summary.defaultLanguage;
    menu["language"] = summary.language;
    Json languages = Json::array();
    for (const LanguageSummary& language : summary.languages) {
        Json menus = Json::array();
        for (const MenuEntry& entry : language.menus) {
            menus.push_back(
                Json{{"id", entry.id}, {"name", entry.name}, {"type", entry.type}, {"buttons", entry.buttons}});
        }
        languages.push_back(Json{{"code", language.code},
                                 {"starting_menu", language.startingMenu},
                                 {"root_menu", language.rootMenu},
                                 {"menus", std::move(menus)}});
    }
    menu["languages"] = std::move(languages);
    Json titles = Json::array();
    for (const TitleSummary& title : summary.titles) {
        titles.push_back(Json{{"number", title.title.number},
                              {"id", title.title.id},
                              {"name", title.title.name},
                              {"chapters", catalogJson(title.chapters, false)},
                              {"audio", catalogJson(title.audio, true)},
                              {"subtitles", catalogJson(title.subtitles, true)}});
    }
    menu["titles"] = std::move(titles);
    return menu;
}

// Borrows JSON's escaping, so a quote or line break in a name cannot break the one-line layout:
// a"b prints as "a\"b". dump() is strict here and throws on invalid UTF-8; the callers pass text
// that has come through utf16ToUtf8.
std::string quoted(const std::string& text) { return Json(text).dump(); }

// The reason is used only when there is no summary. Otherwise the languages with their menus come
// first, then each title followed by its chapters, audio and subtitles.
void printMenuText(std::ostream& out, const std::optional<MenuSummary>& summary, const std::string& reason) {
    if (!summary) {
        out << "menu: none (" << reason << ")\n";
        return;
    }
    out << "menu version " << summary->version << ", default language " << quoted(summary->defaultLanguage)
        << ", menus in " << quoted(summary->language) << '\n';
    for (const LanguageSummary& language : summary->languages) {
        out << "  language " << quoted(language.code) << ": starting menu " << language.startingMenu << ", root menu "
            << language.rootMenu << '\n';
        for (const MenuEntry& entry : language.menus) {
            out << "    menu " << entry.id << " " << quoted(entry.name) << ", type " << quoted(entry.type) << ", "
                << entry.buttons << " button" << (entry.buttons == 1 ? "" : "s") << '\n';
        }
    }
    // One printer serves all three lists: a line without a code or language simply ends earlier.
    // Chapter 2 with id 17 gives: chapter 2 (id 17) "Intro".
    auto lines = [&out](const char* what, const std::vector<CatalogLine>& list) {
        for (const CatalogLine& line : list) {
            out << "    " << what << " " << line.number << " (id " << line.id << ") " << quoted(line.name);
            if (line.code) out << ", track " << *line.code;
            if (!line.language.empty()) out << ", language " << line.language;
            out << '\n';
        }
    };
    for (const TitleSummary& title : summary->titles) {
        out << "  title " << title.title.number << " (id " << title.title.id << ") " << quoted(title.title.name)
            << '\n';
        lines("chapter", title.chapters);
        lines("audio", title.audio);
        lines("subtitle", title.subtitles);
    }
}

// 100-ns units as h:mm:ss.mmm, truncated to the millisecond.
std::string clockTime(std::int64_t units) {
    // The sign is set aside and the magnitude taken in unsigned arithmetic, because negating the
    // lowest int64 value as a signed number would overflow. For example, 37,230,040,000 units are
    // 3,723,004 ms and print as 1:02:03.004; hours are not wrapped, so long times just grow to the
    // left.
    const bool negative = units < 0;
    const std::uint64_t ms = (negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units)) /
                             static_cast<std::uint64_t>(kUnitsPerMillisecond);
    char text[48];
    std::snprintf(text, sizeof text, "%s%llu:%02llu:%02llu.%03llu", negative ? "-" : "",
                  static_cast<unsigned long long>(ms / 3'600'000), static_cast<unsigned long long>(ms / 60'000 % 60),
                  static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000));
    return text;
}

// Four digits at least, padded with zeros: 85 gives 0x0055. A 16-bit tag needs six characters and
// the terminator, which fits the buffer of eight.
std::string hexTag(std::uint16_t tag) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(tag));
    return text;
}

// How long a stream plays, reckoned as playback times it: video frames at the segment's frame duration;
// audio by MPEG blocks (one per chunk) or by its bytes at the byte rate. None for other kinds.
std::optional<std::int64_t> streamDuration(const SegmentHeader& h, std::size_t i) {
    // Entries stand for frames in a video stream and for chunks in an audio one. With 250 video
    // entries at 400,000 units each, the result is 100,000,000 units, printed as 0:00:10.000.
    const auto entries = static_cast<std::int64_t>(h.entryCount(i));
    if (h.kind(i) == StreamKind::Video) return framesToUnits(entries, h.averageFrameDuration());
    if (h.kind(i) != StreamKind::Audio) return std::nullopt;
    const auto format = readRecord<WaveFormatEx>(h.formatBlock(i));
    if (!format) return std::nullopt;
    // The block alignment decides how audio is reckoned. At this value each chunk counts as one
    // block of fixed duration, so the byte lengths and the byte rate are not consulted.
    if (format->blockAlign == kMpegFrameBlockAlign) {
        return framesToUnits(entries, audioBlockDuration(kMpegFrameBlockAlign, format->samplesPerSec));
    }
    // A byte rate of 0 cannot time anything, so the stream has no duration and the text report
    // omits it.
    if (format->avgBytesPerSec == 0) return std::nullopt;
    std::int64_t total = 0;
    for (const std::uint32_t length : h.index(i).lengths()) {
        // Chunks are timed one by one and added up: a chunk of 176,400 bytes at 176,400 bytes per
        // second adds one second. The sum saturates, so extreme lengths cannot wrap it round to a
        // negative time.
        total = saturatingSum(total, bytesToUnits(length, format->avgBytesPerSec));
    }
    return total;
}

// The metadata block's wide text, one entry per line ("title=Example"); empty lines left out.
std::vector<std::string> metadataLines(std::span<const std::byte> block) {
    std::u16string text;
    text.reserve(block.size() / 2);
    // Joins each byte pair with the low byte first: 0x74 0x00 becomes the letter t. The condition
    // needs both bytes, so an odd last byte is ignored and an empty block gives no text.
    for (std::size_t at = 0; at + 1 < block.size(); at += 2) {
        text.push_back(static_cast<char16_t>(std::to_integer<unsigned>(block[at]) |
                                             (std::to_integer<unsigned>(block[at + 1]) << 8)));
    }
    while (!text.empty() && text.back() == u'\0') text.pop_back();  // a terminator, as wide texts often have
    std::vector<std::string> lines;
    std::size_t from = 0;
    // Each pass moves past one line break, and the last line needs none. In "a=1\r\nb=2" the break
    // is at 4, giving "a=1" once the \r is cut; the next search starts at 5, finds nothing, takes
    // "b=2" up to 8, and sets from to 9, which ends the loop.
    while (from <= text.size()) {
        std::size_t end = text.find(u'\n', from);
        if (end == std::u16string::npos) end = text.size();
        std::u16string_view line(text.data() + from, end - from);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        if (!line.empty()) lines.push_back(utf16ToUtf8(line));
        from = end + 1;
    }
    return lines;
}

// Collects the whole report in a string and writes it once at the end, so an exception part way
// through leaves no half-printed report on the standard output.
void printText(const std::string& file, std::uint64_t size, const std::vector<SegmentEntry>& segments,
               const std::optional<MenuSummary>& menu, const std::string& menuReason) {
    std::ostringstream out;
    out << "file " << oneLine(file) << ", " << size << " bytes, " << segments.size() << " segment"
        << (segments.size() == 1 ? "" : "s") << '\n';
    for (std::size_t n = 0; n < segments.size(); ++n) {
        const SegmentEntry& segment = segments[n];
        const SegmentHeader& h = segment.header;
        out << "segment " << n << " at " << segment.start << ": \"" << segment.tag << "\"";
        if (segment.size) out << ", size " << *segment.size;
        if (segment.hasMenuList) out << ", menu list";
        out << '\n';
        // A segment that did not parse shows its reason in place of header facts, and the report
        // goes on with the next one.
        if (!segment.parsed) {
            out << "  error: " << segment.reason() << '\n';
            continue;
        }
        out << "  movi at " << h.moviPosition() << ", average frame duration " << clockTime(h.averageFrameDuration())
            << ", streams: " << h.videoCount() << " video, " << h.audioCount() << " audio, " << h.subtitleCount()
            << " subtitle, metadata " << h.metadataSize() << " bytes\n";
        for (const std::string& line : metadataLines(h.metadata())) out << "  metadata " << quoted(line) << '\n';
        for (std::size_t i = 0; i < h.streamCount(); ++i) {
            out << "  stream " << i << ": " << streamKindName(h.kind(i));
            if (h.kind(i) == StreamKind::Video || h.kind(i) == StreamKind::Subtitle) {
                const auto format = readRecord<BitmapInfoHeader>(h.formatBlock(i));
                out << " \"" << printableFourCC(format->compression) << "\" " << format->width << "x" << format->height;
            } else if (h.kind(i) == StreamKind::Audio) {
                const auto format = readRecord<WaveFormatEx>(h.formatBlock(i));
                out << " format " << hexTag(format->formatTag);
                if (const auto name = audioFormatName(format->formatTag)) out << " \"" << *name << '"';
                out << ", " << format->channels << " channels, " << format->samplesPerSec << " Hz, "
                    << format->bitsPerSample << " bits";
            }
            out << ", " << h.entryCount(i) << " entries (" << h.index(i).keyCount() << " key)";
            if (const auto duration = streamDuration(h, i)) out << ", duration " << clockTime(*duration);
            if (const auto name = h.name(i)) {
                const StreamFacts facts = factsOf(h, i);
                out << ", name \"" << nameToUtf8(*name) << "\"";
                if (!facts.language.empty()) out << ", language " << facts.language;
                if (!facts.type.empty()) out << ", type " << facts.type;
            }
            out << '\n';
        }
    }
    printMenuText(out, menu, menuReason);
    std::cout << out.str();
}

// One file's report: printed, or, when collected is given, added to it (several files under --json).
int infoOf(const InfoOptions& options, const std::string& file, Json* collected) {
    // Any file: under --json, a file that is not one gets its report all the same.
    FileReader reader(file, FileReader::Expect::AnyFile);
    // Returns before anything is collected: a file that cannot be opened adds no element to the
    // JSON array and shows up only as a reported failure and in the status.
    if (!reader.ok()) return reportFailure(file, reader.error());
    const std::optional<std::string> notAvi = notAviProblem(reader);
    const std::vector<SegmentEntry> segments = walkSegments(reader, reader.size());
    // The order of the tests matters: front() may be called only once the list is known not to be
    // empty. The text form prints nothing but the error for an unusable file, while the JSON form
    // still reports whatever segments were found.
    const bool usable = !notAvi && !segments.empty() && segments.front().parsed;

    // Texts the system writes to the standard output must not break the JSON report.
    StderrConsoleSink sideChannel;
    std::optional<ScopedConsoleSink> redirect;
    // Placed before the menu is loaded, since loading is what may write such texts. The sink is
    // declared before the redirect and so outlives it.
    if (options.json) redirect.emplace(&sideChannel);

    // The menu as the demultiplexer loads it; a file whose menu does not load plays as a plain file, so
    // it has no menu here, and that alone does not make the file unusable.
    MenuDriver driver;
    const FileMenuLoad load = loadFileMenu(reader, driver);
    std::optional<MenuSummary> menu;
    // The driver is queried only after a successful load; otherwise the summary stays empty and
    // load.reason explains the absence in the text report.
    if (load.loaded()) menu = summarise(driver);

    if (options.json) {
        Json report;
        report["file"] = file;
        report["size"] = reader.size();
        Json list = Json::array();
        for (const SegmentEntry& segment : segments) list.push_back(segmentJson(segment));
        report["segments"] = std::move(list);
        report["menu"] = menu ? menuJson(*menu) : Json(nullptr);
        // A path need not be UTF-8; its other bytes are written as U+FFFD rather than failing the report.
        if (collected)
            collected->push_back(std::move(report));
        else
            std::cout << report.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    } else if (usable) {
        printText(file, reader.size(), segments, menu, load.reason);
    }
    // Reached after any report has been written. The most basic problem is named first, and only
    // one is reported: not an AVI, then empty, then the first segment's failure, and last a limit
    // of the walk, which can follow a complete printed report.
    if (notAvi) return reportFailure(file, *notAvi);
    if (segments.empty()) return reportFailure(file, "the file is empty");
    if (!usable) return reportFailure(file, describeFailure(0, segments.front()));
    if (const auto limit = walkLimitProblem(segments, reader.size())) return reportFailure(file, *limit);
    return kExitOk;
}

// Several files: each reported in turn (the texts a blank line apart; under --json, one array of the
// reports); the status is the worst of theirs.
int runInfo(const InfoOptions& options) {
    const TraceScope tracing(options.trace);
    // A single file under --json gives a bare object, not an array of one; the null pointer tells
    // infoOf to print it itself.
    if (options.files.size() == 1) return infoOf(options, options.files.front(), nullptr);
    int status = kExitOk;
    Json reports = Json::array();
    for (std::size_t n = 0; n < options.files.size(); ++n) {
        if (n > 0 && !options.json) std::cout << '\n';
        // A failing file does not stop the ones after it. std::max keeps the highest status seen,
        // which makes the numeric order of the exit codes the order of severity.
        status = std::max(status, infoOf(options, options.files[n], options.json ? &reports : nullptr));
    }
    if (options.json) std::cout << reports.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    return status;
}

}  // namespace

// The options live in a shared pointer held by the callback, because parsing fills them and runs
// the callback after this function has returned. exitStatus is captured by reference and must
// still exist then.
void registerInfoCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<InfoOptions>();
    CLI::App* command =
        app.add_subcommand("info", "Show every segment of a file with its streams, and the summary of its menu");
    command->add_option("FILE", options->files, "The files to inspect, one report each")->required();
    command->add_flag("--json", options->json, "Print one JSON object (keys in docs/cli.md)");
    options->trace.addTo(command);
    command->callback([options, &exitStatus] { exitStatus = runInfo(*options); });
}

}  // namespace vexo::cli
