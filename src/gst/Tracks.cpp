/*
 * Lists the current segment's tracks, publishes them as a stream collection, and reads a stream
 * selection back into track numbers. The track name ties the two directions together: tracksOf
 * builds it, collectionOf puts it at the end of the stream id, and choiceOfIds parses it from
 * there, so a change to its form must be made on both sides.
 */
#include "gst/Tracks.h"

#include <algorithm>
#include <charconv>

#include "container/CodeTables.h"
#include "playback/TrackNames.h"
#include "support/Utf.h"

namespace vexo::gst {

namespace {

constexpr std::int32_t kNameRoom = 255;

std::string narrow(std::u16string_view text) { return utf16ToUtf8(text); }

std::optional<std::int32_t> numberAfter(std::string_view text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::int32_t n = 0;
    const std::string_view digits = text.substr(prefix.size());
    // The digits must run to the end of the text and give at least 1: "audio-2" gives 2, while
    // "audio-", "audio-2x", "audio-0" and a number too large for 32 bits give none.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 1) return std::nullopt;
    return n;
}

}  // namespace

std::string languageCodeOf(std::optional<std::string_view> streamName) {
    if (!streamName) return {};
    const std::u16string_view name = languageName(nameBytes(*streamName));
    if (name.empty()) return {};
    // The first row with exactly this name wins; a language without a row gives an empty code, as
    // no language does.
    for (const LanguageRow& row : languageTable())
        if (row.name == name) return narrow(row.code);
    return {};
}

std::vector<Track> tracksOf(const DemuxUtility& controller) {
    std::vector<Track> out;
    const SegmentHeader* segment = controller.currentSegment();
    if (!segment) return out;
    const MenuDriver& driver = controller.driver();
    // Indexed by the kind's enum value, so a kind with a value of 4 or more needs a larger array.
    std::int32_t counts[4] = {};
    for (std::size_t i = 0; i < segment->streamCount(); ++i) {
        const StreamKind kind = segment->kind(i);
        if (kind == StreamKind::None) continue;
        Track t;
        t.kind = kind;
        // Numbers count within a kind, and streams of kind None were skipped before this: video,
        // audio, None, audio become "video", "audio-1" and "audio-2".
        t.number = ++counts[static_cast<int>(kind)];
        // One video track plays through the video pad: it is "video", as the pad.
        t.name = kind == StreamKind::Video && t.number == 1
                     ? std::string("video")
                     : std::string(streamKindName(kind)) + "-" + std::to_string(t.number);
        const std::optional<std::string_view> name = segment->name(i);
        t.language = languageCodeOf(name);
        // Zero-filled and one longer than the room given to the driver, so a name that takes all
        // 255 units still ends in a null.
        char16_t menuName[kNameRoom + 1] = {};
        // The menu's name is asked for only when there is a menu, and only for audio and
        // subtitles; a video track keeps an empty title.
        const bool named = controller.hasMenu() &&
                           (kind == StreamKind::Audio      ? driver.audioTrackName(t.number, menuName, kNameRoom)
                            : kind == StreamKind::Subtitle ? driver.subtitleTrackName(t.number, menuName, kNameRoom)
                                                           : false);
        if (named)
            t.title = narrow(menuName);
        else if (kind != StreamKind::Video)
            t.title = narrow(streamDisplayName(kind, name, t.number));
        out.push_back(std::move(t));
    }
    return out;
}

GstStreamCollection* collectionOf(const std::vector<Track>& tracks, const std::string& prefix) {
    GstStreamCollection* collection = gst_stream_collection_new(prefix.c_str());
    for (const Track& t : tracks) {
        // Whatever is neither video nor audio counts as text, which holds because tracksOf leaves
        // out streams of kind None.
        const GstStreamType type = t.kind == StreamKind::Video   ? GST_STREAM_TYPE_VIDEO
                                   : t.kind == StreamKind::Audio ? GST_STREAM_TYPE_AUDIO
                                                                 : GST_STREAM_TYPE_TEXT;
        const std::string id = prefix + "/" + t.name;
        GstStream* stream = gst_stream_new(
            id.c_str(), nullptr, type, t.kind == StreamKind::Subtitle ? GST_STREAM_FLAG_SPARSE : GST_STREAM_FLAG_NONE);
        GstTagList* tags = gst_tag_list_new_empty();
        if (!t.language.empty())
            gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_LANGUAGE_CODE, t.language.c_str(), nullptr);
        if (!t.title.empty()) gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, t.title.c_str(), nullptr);
        gst_stream_set_tags(stream, tags);
        // The stream holds its own reference to the tags, so this one is dropped.
        gst_tag_list_unref(tags);
        gst_stream_collection_add_stream(collection, stream);  // takes the stream
    }
    return collection;
}

std::optional<TrackChoice> choiceOfIds(const std::vector<std::string>& ids) {
    TrackChoice choice;
    for (const std::string& id : ids) {
        const std::string_view name =
            std::string_view(id).substr(id.rfind('/') == std::string::npos ? 0 : id.rfind('/') + 1);
        // Video is accepted but chooses nothing, as TrackChoice has no field for it.
        if (name.substr(0, 5) == "video") continue;
        if (const auto n = numberAfter(name, "audio-")) {
            // The first id of a kind wins: "p/video", "p/audio-2", "p/audio-3" give audio 2 and
            // subtitle 0, which switches subtitles off. An empty list leaves both at 0. The
            // numbers are not checked here against the tracks that exist.
            if (choice.audio == 0) choice.audio = *n;
        } else if (const auto m = numberAfter(name, "subtitle-")) {
            if (choice.subtitle == 0) choice.subtitle = *m;
        } else {
            // One unknown id rejects the whole selection, so it is not applied in part.
            return std::nullopt;
        }
    }
    return choice;
}

std::optional<TrackChoice> choiceOf(GstEvent* selectStreams) {
    GList* streams = nullptr;
    gst_event_parse_select_streams(selectStreams, &streams);
    std::vector<std::string> ids;
    // The ids are copied before the list is freed; the parse hands over both the list and its
    // strings.
    for (GList* l = streams; l; l = l->next) ids.emplace_back(static_cast<const char*>(l->data));
    g_list_free_full(streams, g_free);
    return choiceOfIds(ids);
}

}  // namespace vexo::gst
