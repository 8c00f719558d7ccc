/*
 * Checks a description of languages, menus and titles and gathers what is wrong with it as
 * findings, which carry a place, a message and the node they lie in. A first pass records the ids
 * and places; later passes look links up in that record, plan the media through the same functions
 * the writer uses, and note menu lengths, links and entry points. The last pass walks those links
 * to find menus that no path leads to. The order of the passes matters, since later ones read what
 * earlier ones stored. A mistake is reported and the check goes on, so one run can give many
 * findings; planning errors arrive as AuthoringError and are turned into findings here.
 */
#include "authoring/DescriptionChecker.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "authoring/Authoring.h"
#include "authoring/AuthoringError.h"
#include "authoring/GeneratedMedia.h"
#include "authoring/TitleMedia.h"
#include "container/CodeTables.h"
#include "container/Records.h"
#include "container/SegmentHeader.h"
#include "menu/MenuChunkUtility.h"
#include "support/Utf.h"

namespace vexo {

namespace {

// What an id can name. Languages are not among these: they are known by their code and so cannot
// clash with an id.
enum class Kind { MenuMedia, Menu, Button, Title, Chapter, AudioTrack, SubtitleTrack };

// These words go into messages and node labels. resolve picks "a" or "an" by testing for a leading
// 'a' alone, which suffices while "audio track" is the one word here that starts with a vowel.
const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::MenuMedia: return "menu media";
    case Kind::Menu: return "menu";
    case Kind::Button: return "button";
    case Kind::Title: return "title";
    case Kind::Chapter: return "chapter";
    case Kind::AudioTrack: return "audio track";
    case Kind::SubtitleTrack: return "subtitle track";
    }
    return "";
}

// What ids_ stores about an id. owner and language are empty for the kinds they do not apply to,
// so a comparison with them makes sense only after the kind has been checked.
struct Named {
    Kind kind;
    std::string place;
    std::string owner;     // the menu of a button, the title of a chapter or track
    std::string language;  // the language of a menu
};

// Two-digit stream numbers.
constexpr std::size_t kMaxStreams = 100;
// A stream list must fit the parser's header window: list and chunk headers, the stream header, the
// format the parser keeps, the name chunk's header and the name with its NUL.
constexpr std::size_t kStreamListFixed = layout::kFormatData + layout::kChunkHeaderSize;

// checkMenu lets an empty type pass before it looks here, and its message lists these words by
// hand, so the two must change together. "title" also has a meaning of its own in firstTitleMenu.
const std::set<std::string> kMenuTypes = {"chapter", "title", "audio", "subtitle", "other"};

// One pass over one description. It keeps references to the description and to the findings list,
// so both must outlive it, and its maps fill up as run proceeds.
class Checker {
public:
    Checker(const Description& d, std::vector<Finding>& findings) : d_(d), findings_(findings), library_(d.folder) {}

    // The order is fixed by what the steps share: collectIds fills the tables that report and
    // resolve read, checkMenuMedia records the frame counts that checkMenu compares backgrounds
    // with, and checkLanguage collects the links and starting points that checkReachability
    // follows.
    void run() {
        collectIds();
        // An empty default language is let through; one that is given must equal the code of a
        // described language exactly.
        if (!d_.defaultLanguage.empty() && std::none_of(d_.languages.begin(), d_.languages.end(),
                                                        [&](const auto& l) { return l.code == d_.defaultLanguage; }))
            report("description.default_language",
                   "\"" + d_.defaultLanguage + "\" is not one of the description's languages");
        if (d_.languages.empty()) report("description.languages", "no language: a file needs menus in at least one");
        if (d_.firstSegmentVideo.present()) {
            // checkSegmentSize takes a list of optional plans, so the single video is wrapped in
            // one. When checkVideo gives none, the size check ends without a second finding.
            std::vector<std::optional<StreamPlan>> first;
            first.push_back(checkVideo(d_.firstSegmentVideo, false));
            checkSegmentSize("description.first_segment", fourcc::kRiff, first, true);
        }
        for (const MenuMediaDescription& m : d_.menuMedia) checkMenuMedia(m);
        for (const TitleDescription& t : d_.titles) checkTitle(t);
        for (const LanguageDescription& l : d_.languages) checkLanguage(l);
        checkReachability();
    }

private:
    // The node must be looked up before place is moved into the finding. Inside the braces the
    // move comes first, and the lookup would then see a moved-from string.
    void report(std::string place, std::string message) {
        std::string node = nodeAt(place);
        findings_.push_back({std::move(place), std::move(message), std::move(node)});
    }
    // The same as report except for the final true, which marks the finding as a warning.
    // checkSubtitlesInside uses it for subtitles that can be made but would not be seen whole.
    void warn(std::string place, std::string message) {
        std::string node = nodeAt(place);
        findings_.push_back({std::move(place), std::move(message), std::move(node), true});
    }

    // The innermost node whose place holds this one: its kind and id.
    std::string nodeAt(const std::string& place) const {
        const std::string* best = nullptr;
        std::size_t bestLength = 0;
        // The longest matching place wins, so a finding inside a button gets the button and not
        // its menu. A place that no recorded node holds gives an empty string.
        for (const auto& [nodePlace, node] : nodes_) {
            if (nodePlace.size() <= bestLength || place.compare(0, nodePlace.size(), nodePlace) != 0) continue;
            // A plain prefix is not enough: the match must end where a path step ends. A node at
            // "a.b" holds "a.b", "a.b.names" and "a.b[2]", but not "a.bc".
            if (place.size() > nodePlace.size() && place[nodePlace.size()] != '.' && place[nodePlace.size()] != '[')
                continue;
            best = &node;
            bestLength = nodePlace.size();
        }
        return best ? *best : std::string();
    }

    // ---- ids ---------------------------------------------------------------------------------------

    void name(const std::string& id, Named named) {
        // The node is recorded before the id is examined, so that findings inside a node with an
        // empty or repeated id still say which node they belong to. The duplicate finding just
        // below relies on this too.
        nodes_.emplace_back(named.place, std::string(kindName(named.kind)) + " \"" + id + "\"");
        if (id.empty()) return;  // the form's finding already
        // emplace leaves an existing entry alone: of two nodes with the same id the first keeps
        // it, and links by that id resolve to the first.
        auto [it, added] = ids_.emplace(id, named);
        if (!added) {
            report(named.place + ".id",
                   "id \"" + id + "\" is also the id of the " + kindName(it->second.kind) + " at " + it->second.place);
            return;
        }
        // The address stays valid because std::map does not move its elements when others are
        // inserted, and nothing is erased from ids_.
        order_.push_back(&*it);
    }

    // All kinds share one set of ids, so a button and a title may not have the same one. The order
    // of the loops is the order of order_, which decides between equally close suggestions.
    void collectIds() {
        for (const MenuMediaDescription& m : d_.menuMedia) name(m.id, {Kind::MenuMedia, m.place, "", ""});
        for (const LanguageDescription& l : d_.languages) {
            // A language is entered as a node only. Its code names it in findings but is not an id
            // that a link could resolve to.
            nodes_.emplace_back(l.place, "language \"" + l.code + "\"");
            for (const MenuDescription& m : l.menus) {
                name(m.id, {Kind::Menu, m.place, "", l.code});
                for (const ButtonDescription& b : m.buttons) name(b.id, {Kind::Button, b.place, m.id, l.code});
            }
        }
        for (const TitleDescription& t : d_.titles) {
            name(t.id, {Kind::Title, t.place, "", ""});
            for (const ChapterDescription& c : t.chapters) name(c.id, {Kind::Chapter, c.place, t.id, ""});
            for (const TrackDescription& a : t.audio) name(a.id, {Kind::AudioTrack, a.place, t.id, ""});
            for (const TrackDescription& s : t.subtitles) name(s.id, {Kind::SubtitleTrack, s.place, t.id, ""});
        }
    }

    // The id of a wanted kind closest to one that names nothing, in edits of one character; of those as
    // close, the first of the owner (the menu of a button), else the first in description order.
    std::optional<std::string> closest(const std::string& id, std::initializer_list<Kind> wanted,
                                       const std::string& owner) const {
        // There is no limit on the distance: if the description has any id of a wanted kind, one
        // is suggested, and the result is empty only when it has none.
        std::optional<std::string> best;
        std::pair<std::size_t, bool> bestRank{};
        for (const auto* entry : order_) {
            const auto& [candidate, named] = *entry;
            if (std::find(wanted.begin(), wanted.end(), named.kind) == wanted.end()) continue;
            // Pairs compare by distance first and then by the flag, where false sorts before true.
            // For "pley", "play" in another menu ranks (1, true) and "plex" in the owner's menu
            // ranks (1, false), so "plex" is suggested. With an empty owner the flag is false for
            // all candidates.
            const std::pair<std::size_t, bool> rank{editDistance(id, candidate),
                                                    !owner.empty() && named.owner != owner};
            // The strict comparison keeps the earlier candidate on a tie, which is what makes
            // description order count.
            if (!best || rank < bestRank) {
                best = candidate;
                bestRank = rank;
            }
        }
        return best;
    }

    // Levenshtein distance with a single row: after round i, row[j] is the distance between the
    // first i characters of a and the first j of b. For "ab" and "b" the row goes from [0, 1] to
    // [1, 1] to [2, 1], so the result is 1. It compares chars, so a UTF-8 character of several
    // bytes can count as several edits.
    static std::size_t editDistance(const std::string& a, const std::string& b) {
        std::vector<std::size_t> row(b.size() + 1);
        for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
        for (std::size_t i = 1; i <= a.size(); ++i) {
            // diagonal holds the previous round's value one column to the left. row[0] is about to
            // be overwritten, so it is saved first; above does the same for the later columns.
            std::size_t diagonal = row[0];
            row[0] = i;
            for (std::size_t j = 1; j <= b.size(); ++j) {
                const std::size_t above = row[j];
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
                diagonal = above;
            }
        }
        return row[b.size()];
    }

    // The node an id names, when it is one of the kinds wanted; else a finding, with the closest id of
    // those kinds as a suggestion.
    const Named* resolve(const std::string& place, const std::string& id, std::initializer_list<Kind> wanted,
                         const std::string& owner = "") {
        // wanted must hold at least one kind, because kinds.front() below needs a non-empty
        // string. owner only steers the suggestion: a node with another owner still resolves, and
        // the callers compare owners themselves.
        std::string kinds;
        for (Kind k : wanted) kinds += std::string(kinds.empty() ? "" : " or ") + kindName(k);
        const std::string article = kinds.front() == 'a' ? "an " : "a ";
        // name never stores an empty id, so an empty link ends up here as one that names nothing.
        auto it = ids_.find(id);
        if (it == ids_.end()) {
            const std::optional<std::string> suggestion = closest(id, wanted, owner);
            report(place,
                   "\"" + id + "\" names no " + kinds + (suggestion ? "; did you mean \"" + *suggestion + "\"?" : ""));
            return nullptr;
        }
        if (std::find(wanted.begin(), wanted.end(), it->second.kind) == wanted.end()) {
            report(place, "\"" + id + "\" names the " + kindName(it->second.kind) + " at " + it->second.place +
                              ", not " + article + kinds);
            return nullptr;
        }
        // The pointer leads into ids_, which does not change after collectIds, so callers may keep
        // it while the check runs.
        return &it->second;
    }

    // The menu's id is passed on as owner so that a misspelt link is offered a button of the same
    // menu first. A link to an existing button elsewhere gets its own finding, naming the menu
    // that has it.
    void buttonOfMenu(const std::string& place, const std::string& id, const MenuDescription& menu) {
        const Named* n = resolve(place, id, {Kind::Button}, menu.id);
        if (n && n->owner != menu.id) report(place, "\"" + id + "\" is a button of another menu (" + n->owner + ")");
    }

    // The limit counts UTF-16 units, so a character outside the Basic Multilingual Plane uses up
    // two of them. A text of exactly the limit passes.
    void checkText(const std::string& place, const std::u16string& text) {
        if (text.size() > static_cast<std::size_t>(MenuChunkUtility::kMaxTextUnits))
            report(place, "a text of " + std::to_string(text.size()) + " characters is longer than the " +
                              std::to_string(MenuChunkUtility::kMaxTextUnits) + " the menu format holds");
    }

    // A code too long for the menu format is that one finding; else it must be a language code.
    void checkLanguageCode(const std::string& place, const std::string& code) {
        // checkText returns nothing, so the number of findings tells whether it reported. This
        // works because findings are only ever appended.
        const std::size_t before = findings_.size();
        checkText(place, utf8ToUtf16(code));
        if (findings_.size() != before) return;
        if (auto mistake = languageCodeMistake(code)) report(place, *mistake);
    }

    // The language is the last step of the place for both checks, so a bad code and a text that is
    // too long are reported at the same entry. An empty set of names is a mistake in itself.
    void checkNames(const std::string& place, const Translations& names) {
        if (names.empty()) report(place, "no name in any language");
        for (const auto& [language, text] : names) {
            checkLanguageCode(place + "." + language, language);
            checkText(place + "." + language, text);
        }
    }

    // ---- media ----------------------------------------------------------------------------------------

    // The stream the source gives, planned as the writer plans it, or none (with a finding) when it
    // cannot be had. seconds: the length of generated audio that gives none, that of its video. Real
    // content is not encoded here: the writer encodes it once.
    std::optional<StreamPlan> probe(const StreamSource& source, StreamKind kind, double seconds = 0) {
        // Only AuthoringError becomes a finding, at the source's own place; other exceptions pass
        // through to the caller. seconds reaches audioPlan alone.
        try {
            if (kind == StreamKind::Video) return videoPlan(source, library_, RealMedia::Planned);
            if (kind == StreamKind::Audio) return audioPlan(source, library_, seconds, RealMedia::Planned);
            return subtitlePlan(source, library_, {d_.frameWidth, d_.frameHeight});
        } catch (const AuthoringError& e) {
            report(source.place, e.what());
        }
        return std::nullopt;
    }

    // The video, when it can be had.
    std::optional<StreamPlan> checkVideo(const StreamSource& source, bool menuSegment) {
        // The stream is returned even after a finding about its compression, frames or rate, so
        // the callers can still check lengths, tracks and size against it. Only a stream that
        // could not be planned gives none.
        auto stream = probe(source, StreamKind::Video);
        if (!stream) return std::nullopt;
        // When no header can be read from the format, the compression test is skipped and the
        // tests on frames and rate still run.
        const auto format = readRecord<BitmapInfoHeader>(stream->description.format);
        if (format && !SegmentHeader::acceptsVideoCompression(format->compression, menuSegment))
            report(source.place,
                   "video compression \"" + format->compression.str() + "\" is not accepted in a " +
                       (menuSegment ? "menu segment" : "title segment") +
                       " (accepted: " + SegmentHeader::acceptedVideoCompressions(menuSegment) + ")" +
                       (menuSegment ? "" : "; libavcodec has no decoder for it, so it cannot be transcoded either"));
        if (stream->chunkCount() == 0) report(source.place, "the video has no frames");
        if (stream->frameDuration <= 0) report(source.place, "the video has no frame rate");
        return stream;
    }

    // The segment of these streams, when all of them can be had, must fit its size field. That of a
    // segment with real content is known once it is encoded: the writer refuses it at the same place.
    void checkSegmentSize(const std::string& place, FourCC tag, std::vector<std::optional<StreamPlan>>& planned,
                          bool withMetadata) {
        // The plans are moved out of planned, and an early return may leave some of them already
        // moved. Callers must therefore make this their last use of the streams.
        std::vector<StreamPlan> streams;
        for (auto& p : planned) {
            // One missing or unsized stream leaves the total unknown, so no size is judged. A
            // stream that is missing through a mistake has been reported where it was planned.
            if (!p || !p->sized) return;
            streams.push_back(std::move(*p));
        }
        // Metadata counts towards the first segment and the titles; checkMenuMedia passes false,
        // so a menu segment is sized without it.
        if (auto mistake =
                segmentSizeMistake(plannedSegmentSize(tag, streams, withMetadata ? d_.metadata : std::nullopt)))
            report(place, *mistake);
    }

    void checkStreamName(const TrackDescription& track, const StreamPlan& stream) {
        const std::string streamName = trackStreamName(track);
        // kept is the number of format bytes that stand before the name in the parser's window.
        // For audio it is the fixed part plus the extra bytes; a format no longer than the fixed
        // part counts as having no extra bytes.
        std::size_t kept = BitmapInfoHeader::kSize;
        if (stream.kind == StreamKind::Audio) {
            const std::size_t extra = stream.description.format.size() > WaveFormatEx::kSize
                                          ? stream.description.format.size() - WaveFormatEx::kSize
                                          : 0;
            kept = WaveFormatEx::kSize + extra;
            if (extra > WaveFormatEx::kMaxExtraSize)
                report(track.source.place, "the audio format has " + std::to_string(extra) +
                                               " extra bytes, more than the " +
                                               std::to_string(WaveFormatEx::kMaxExtraSize) +
                                               " the parser keeps: the stream's name would not be read");
        } else if (stream.description.format.size() != BitmapInfoHeader::kSize) {
            report(track.source.place, "the format has " + std::to_string(stream.description.format.size()) +
                                           " bytes, not the 40 the parser keeps: the stream's name would not be read");
        }
        // The added 1 is the name's closing NUL. A list that fills the window exactly still
        // passes.
        if (kStreamListFixed + kept + streamName.size() + 1 > SegmentHeader::kWindowSize)
            report(track.place + ".title",
                   "the stream name \"" + streamName + "\" is too long for the header the parser reads");
        if (track.title.find_first_of("-;") != std::string::npos)
            report(track.place + ".title",
                   "a \"-\" or \";\" in the title hides the codes after it in the stream's name");
    }

    // The track's stream, named, when it can be had; seconds: the length of its title's video.
    std::optional<StreamPlan> checkTrack(const TrackDescription& track, StreamKind kind, double seconds) {
        // The language, type and names are checked before the source is looked at, so a track
        // without a usable source still gets those findings.
        checkLanguageCode(track.place + ".language", track.language);
        // The type lookups read the code out of a stream name, where it follows a ";", so the bare
        // code is given one. The length is tested first, and a code such as "1" is refused without
        // a lookup.
        const std::string typed = ";" + track.typeCode;
        if (track.typeCode.size() != 2 ||
            (kind == StreamKind::Audio ? audioTypeName(nameBytes(typed)) : subtitleTypeName(nameBytes(typed))).empty())
            report(track.place + ".type", "\"" + track.typeCode + "\" is not a track type code (01 to 17)");
        checkNames(track.place + ".names", track.names);
        if (!track.source.present()) return std::nullopt;  // the form's finding already
        // This runs ahead of probe so that events out of order are reported even when the
        // subtitles cannot be planned.
        if (kind == StreamKind::Subtitle) checkSubtitleEvents(track.source);
        auto stream = probe(track.source, kind, seconds);
        if (!stream) return std::nullopt;
        checkStreamName(track, *stream);
        // The plan takes the name the track will have, so the size checkTitle has computed later
        // is that of the named stream.
        stream->description.name = trackStreamName(track);
        return stream;
    }

    // Only generated subtitles list their events here; for other sources get_if gives null and
    // there is nothing to check.
    void checkSubtitleEvents(const StreamSource& source) {
        const auto* subs = std::get_if<GeneratedSubtitles>(&source.how);
        if (!subs) return;
        double previous = 0;
        for (const SubtitleEvent& e : subs->events) {
            if (e.end <= e.start) report(e.place, "the packet ends before it starts");
            // Equal starts are allowed. The comparison is with the event just before, even if that
            // one was reported: for starts 0, 5, 3, 4 only the 3 is out of order. previous begins
            // at 0, so a negative first start is reported as well.
            if (e.start < previous) report(e.place + ".start", "the packet starts before the one before it");
            previous = e.start;
        }
    }

    // Generated subtitles are placed in the frame_size; a title whose video is smaller shows only what
    // lies inside its picture.
    void checkSubtitlesInside(const StreamSource& source, std::int32_t width, std::int32_t height) {
        const auto* subs = std::get_if<GeneratedSubtitles>(&source.how);
        if (!subs) return;
        for (const SubtitleEvent& e : subs->events) {
            std::optional<PlacedSubtitle> placed;
            try {
                placed = placeSubtitle(e, library_, {d_.frameWidth, d_.frameHeight});
            } catch (const AuthoringError&) {
                continue;  // the track's finding already
            }
            // The sums are made in 64 bits so that a large position plus a size cannot overflow.
            const std::int64_t right = std::int64_t{placed->left} + placed->picture.bitmap.width;
            const std::int64_t bottom = std::int64_t{placed->top} + placed->picture.bitmap.height;
            if (placed->left >= 0 && placed->top >= 0 && right <= width && bottom <= height) continue;
            // With a video 640 wide, a picture 80 wide at left 600 ends at 680 and is partly
            // outside, while one at left 640 is wholly outside. The same holds for top, and for
            // pictures that end at or before 0.
            const bool outside = placed->left >= width || placed->top >= height || right <= 0 || bottom <= 0;
            warn(e.place, "the subtitle, at (" + std::to_string(placed->left) + ", " + std::to_string(placed->top) +
                              ") to (" + std::to_string(right) + ", " + std::to_string(bottom) +
                              ") in the frame_size of " + std::to_string(d_.frameWidth) + "x" +
                              std::to_string(d_.frameHeight) + ", lies " + (outside ? "outside" : "partly outside") +
                              " the title's video of " + std::to_string(width) + "x" + std::to_string(height) +
                              (outside ? ": it would not be seen" : ": part of it would not be seen"));
        }
    }

    void checkMenuMedia(const MenuMediaDescription& m) {
        std::vector<std::optional<StreamPlan>> streams;
        if (!m.video.present()) return;  // the form's finding already
        streams.push_back(checkVideo(m.video, true));
        if (!streams.back()) return;
        // Recorded only when the video could be planned. checkMenu takes a missing entry to mean
        // that the length is unknown and leaves the background's frames unjudged.
        menuFrames_[m.id] = static_cast<std::uint32_t>(streams.back()->chunkCount());
        // Generated audio without a length takes that of the video, which is why the video is
        // planned first. If the audio fails, its empty entry stops the size check below.
        if (m.audio.present()) streams.push_back(probe(m.audio, StreamKind::Audio, streams.front()->videoSeconds()));
        // A highlight that cannot be made is its button's finding.
        try {
            std::map<const ButtonDescription*, std::uint32_t> entries;
            // The highlights of buttons shown over this media travel in its segment, so they count
            // towards its size. With no chunks there is no such stream to add.
            StreamPlan highlights = highlightPlan(d_, m.id, library_, entries);
            if (highlights.chunkCount() > 0) streams.push_back(std::move(highlights));
        } catch (const AuthoringError&) {
            return;
        }
        checkSegmentSize(m.place, fourcc::kMenuRiff, streams, false);
    }

    void checkTitle(const TitleDescription& t) {
        checkNames(t.place + ".names", t.names);
        std::vector<std::optional<StreamPlan>> streams;
        // Stays empty when the video is missing or cannot be planned; chapters are then checked
        // for negative frames and for order only.
        std::optional<std::uint32_t> frames;
        if (!t.video.present()) {
            report(t.place, "the title has no video");
            // The empty entry keeps the first slot for the video, so streams.front() below is
            // valid and never a track. It also makes checkSegmentSize stop, as the title's size
            // cannot be known.
            streams.emplace_back();
        } else {
            streams.push_back(checkVideo(t.video, false));
            if (streams.back()) frames = static_cast<std::uint32_t>(streams.back()->chunkCount());
        }
        // Audio without a length of its own is as long as the video, as the writer makes it.
        const double seconds = streams.front() ? streams.front()->videoSeconds() : 0;
        for (const TrackDescription& a : t.audio) streams.push_back(checkTrack(a, StreamKind::Audio, seconds));
        for (const TrackDescription& s : t.subtitles) streams.push_back(checkTrack(s, StreamKind::Subtitle, seconds));
        if (streams.front()) {
            // The height is taken without its sign because a BITMAPINFOHEADER gives a negative one
            // for pictures stored from the top row down.
            if (const auto format = readRecord<BitmapInfoHeader>(streams.front()->description.format))
                for (const TrackDescription& s : t.subtitles)
                    checkSubtitlesInside(s.source, format->width, std::abs(format->height));
        }
        // The leading 1 is the video. With 60 audio and 39 subtitle tracks the sum is 100 and
        // passes; one more track makes 101. Beyond the limit the size is not checked.
        if (1 + t.audio.size() + t.subtitles.size() > kMaxStreams) {
            report(t.place, "more than " + std::to_string(kMaxStreams) + " streams in one segment");
        } else {
            checkSegmentSize(t.place, fourcc::kRiff, streams, true);
        }
        // Starting at -1 lets the first chapter begin at frame 0. In a title of 1000 frames,
        // chapters at 0, 900, 300 and 600 give one finding, for 300: it becomes the new previous,
        // so 600 is in order again.
        std::int64_t previous = -1;
        for (const ChapterDescription& c : t.chapters) {
            checkNames(c.place + ".names", c.names);
            // A chapter outside the title says nothing about the order of the others.
            if (c.frame < 0 || (frames && c.frame >= static_cast<std::int64_t>(*frames))) {
                report(c.place + ".frame", "frame " + std::to_string(c.frame) + " is outside the title's " +
                                               (frames ? std::to_string(*frames) + " frames" : std::string("video")));
                continue;
            }
            if (c.frame <= previous)
                report(c.place + ".frame", "the chapter does not start after the chapter before it");
            previous = c.frame;
        }
        // "none" is a word of the description and not an id, so it is not looked up. A track that
        // exists but belongs to another title resolves, and the comparison of owners catches it.
        auto defaultTrack = [&](const std::optional<std::string>& id, const char* key, Kind kind) {
            if (!id || *id == "none") return;
            const Named* n = resolve(t.place + "." + key, *id, {kind});
            if (n && n->owner != t.id)
                report(t.place + "." + key, "\"" + *id + "\" is a track of another title (" + n->owner + ")");
        };
        defaultTrack(t.defaultAudio, "default_audio", Kind::AudioTrack);
        defaultTrack(t.defaultSubtitle, "default_subtitle", Kind::SubtitleTrack);
    }

    // ---- menus ----------------------------------------------------------------------------------------

    void checkActions(const std::vector<ActionDescription>& actions, const MenuDescription& menu, bool entry) {
        using A = ActionDescription::Kind;
        for (const ActionDescription& a : actions) {
            // A refused entry action is left at once: its target is not resolved, so it gives no
            // second finding and adds no link between menus.
            if (entry && a.kind != A::Audio && a.kind != A::Subtitle && a.kind != A::AudioOff &&
                a.kind != A::SubtitleOff) {
                report(a.place, "an entry action may only select an audio or subtitle track");
                continue;
            }
            switch (a.kind) {
            case A::Play: resolve(a.place, a.target, {Kind::Title, Kind::Chapter}); break;
            case A::Resume: resolve(a.place, a.target, {Kind::Title, Kind::Chapter}); break;
            case A::Menu:
                // A link that resolves becomes an edge for checkReachability. One that does not
                // sets menuLinkBroken_, because the walk would then miss a path and blame menus
                // that are not at fault.
                if (resolve(a.place, a.target, {Kind::Menu})) {
                    edges_[menu.id].insert(a.target);
                } else {
                    menuLinkBroken_ = true;
                }
                break;
            case A::Button: buttonOfMenu(a.place, a.target, menu); break;
            case A::Audio: resolve(a.place, a.target, {Kind::AudioTrack}); break;
            case A::Subtitle: resolve(a.place, a.target, {Kind::SubtitleTrack}); break;
            case A::AudioOff:
            // The target of the two "off" actions is a title, not a track.
            case A::SubtitleOff: resolve(a.place, a.target, {Kind::Title}); break;
            }
        }
    }

    // The highlight is made as the writer makes it, so that what cannot be coded is found here.
    void checkHighlight(const ButtonDescription& b) {
        // The caller must have seen that the button has a highlight. The results below are thrown
        // away: the calls are made for the AuthoringError they raise when something cannot be
        // coded.
        const HighlightDescription& h = *b.highlight;
        const std::string place = h.png ? h.place + ".png" : h.place;
        try {
            // checkMenu reports the missing rectangle. A picture can still be tested without one,
            // since coding it does not depend on where it is placed.
            if (!b.rectangle) {
                if (h.png) (void)subpictureFromImage(library_.png(*h.png));
                return;
            }
            (void)highlightPacket(h, *b.rectangle, library_);
            if (!h.png) return;
            const RgbaImage image = library_.png(*h.png);
            // The picture is measured by its own size and not by the rectangle's: at left 600 a
            // picture 200 wide ends at 800, outside a frame of 720, even if the rectangle fits.
            // The 64-bit sum cannot overflow.
            if (b.rectangle->left + static_cast<std::int64_t>(image.width) > d_.frameWidth ||
                b.rectangle->top + static_cast<std::int64_t>(image.height) > d_.frameHeight)
                report(place, "the picture placed at the button's rectangle reaches outside the frame");
        } catch (const AuthoringError& e) {
            report(place, e.what());
        }
    }

    void checkMenu(const MenuDescription& m) {
        checkText(m.place + ".name", m.name);
        if (!m.type.empty() && !kMenuTypes.contains(m.type))
            report(m.place + ".type", "\"" + m.type + "\" is not a menu type (chapter, title, audio, subtitle, other)");
        if (m.background) {
            const BackgroundDescription& bg = *m.background;
            if (resolve(bg.place + ".media", bg.media, {Kind::MenuMedia})) {
                auto frames = menuFrames_.find(bg.media);
                // The media may exist while its length is unknown; then neither frame number is
                // judged.
                if (frames != menuFrames_.end()) {
                    // The end frame is exclusive and defaults to the whole media. With 300 frames
                    // an end of 300 passes and 301 does not, and a start must lie below the end,
                    // so at least one frame is shown.
                    const auto end = bg.endFrame.value_or(static_cast<std::int32_t>(frames->second));
                    if (end > static_cast<std::int64_t>(frames->second))
                        report(bg.place + ".end_frame", "frame " + std::to_string(end) + " is beyond the media's " +
                                                            std::to_string(frames->second) + " frames");
                    if (bg.startFrame >= end) report(bg.place + ".start_frame", "the background ends before it starts");
                }
            }
        } else if (!m.buttons.empty()) {
            report(m.place, "the menu has buttons but no background to show their highlights over");
        } else if (m.endActions.empty()) {
            // Entering a menu without media performs its end action at once; without one the menu cannot be shown.
            report(m.place, "the menu has neither a background nor an end action: entering it fails");
        }
        if (m.startingButton) buttonOfMenu(m.place + ".starting_button", *m.startingButton, m);
        for (const ButtonDescription& b : m.buttons) {
            checkText(b.place + ".text", b.text);
            if (!b.rectangle) {
                // A rectangle may touch the frame's edge: left 620 and width 100 make 720, which
                // fits a frame 720 wide.
                report(b.place, "the button has no rectangle");
            } else if (b.rectangle->left + static_cast<std::int64_t>(b.rectangle->width) > d_.frameWidth ||
                       b.rectangle->top + static_cast<std::int64_t>(b.rectangle->height) > d_.frameHeight) {
                report(b.place + ".rect", "the rectangle reaches outside the " + std::to_string(d_.frameWidth) + "x" +
                                              std::to_string(d_.frameHeight) + " frame");
            }
            if (!b.highlight) {
                report(b.place, "the button has no highlight");
            } else {
                checkHighlight(b);
            }
            // The table holds pointers to the button's optionals, so a link is copied only where
            // it is used. A direction without a link is simply skipped.
            const std::pair<const char*, const std::optional<std::string>*> links[] = {
                {"up", &b.up}, {"down", &b.down}, {"left", &b.left}, {"right", &b.right}};
            for (const auto& [key, target] : links) {
                if (*target) buttonOfMenu(b.place + "." + key, **target, m);
            }
            checkActions(b.actions, m, false);
        }
        // The hit test takes both edges as inside, so buttons that only touch are ambiguous too.
        for (std::size_t i = 0; i < m.buttons.size(); ++i) {
            // A pair is looked at once and reported at the later button. With a left at 100 and a
            // width of 50, a neighbour at 150 counts as overlapping and one at 151 does not,
            // provided they also meet vertically.
            for (std::size_t j = i + 1; j < m.buttons.size(); ++j) {
                const auto& a = m.buttons[i].rectangle;
                const auto& b = m.buttons[j].rectangle;
                if (!a || !b) continue;
                if (a->left <= b->left + b->width && b->left <= a->left + a->width && a->top <= b->top + b->height &&
                    b->top <= a->top + a->height)
                    report(m.buttons[j].place + ".rect", "the button overlaps button \"" + m.buttons[i].id + "\"");
            }
        }
        // Only entry actions are held to track selection. Links made by buttons and end actions
        // both count as ways to reach a menu.
        checkActions(m.entryActions, m, true);
        checkActions(m.endActions, m, false);
    }

    void checkLanguage(const LanguageDescription& l) {
        // Shared by the starting and the root menu. A menu of another language is reported but
        // still becomes a starting point, so the same mistake does not also make that menu
        // unreachable.
        auto menuOfLanguage = [&](const std::string& place, const std::string& id) {
            const Named* n = resolve(place, id, {Kind::Menu});
            if (!n) menuLinkBroken_ = true;
            if (n && n->language != l.code)
                report(place, "\"" + id + "\" is a menu of another language (" + n->language + ")");
            if (n) starts_.insert(id);
        };
        checkLanguageCode(l.place + ".code", l.code);
        menuOfLanguage(l.place + ".starting_menu", l.startingMenu);
        if (l.rootMenu) menuOfLanguage(l.place + ".root_menu", *l.rootMenu);
        for (const LanguageDescription& other : d_.languages) {
            // Only the languages before this one are compared, so a repeated code is reported at
            // the later language and not at the first. The test is by address, since the codes may
            // be equal.
            if (&other == &l) break;
            if (other.code == l.code) report(l.place + ".code", "language \"" + l.code + "\" is described twice");
        }
        for (const MenuDescription& m : l.menus) checkMenu(m);
    }

    // After a title the title menu is shown: the first menu of type "title" of any language.
    std::optional<std::string> firstTitleMenu() const {
        // Languages and their menus are searched in description order, and the first match ends
        // the search whatever its language.
        for (const LanguageDescription& l : d_.languages) {
            for (const MenuDescription& m : l.menus) {
                if (m.type == "title") return m.id;
            }
        }
        return std::nullopt;
    }

    void checkReachability() {
        // The path to a menu may be the very link that names nothing: that link is the one finding.
        if (menuLinkBroken_) return;
        // Without titles there is nothing to return from, so a title menu then needs a link like
        // any other menu.
        if (auto titleMenu = firstTitleMenu(); titleMenu && !d_.titles.empty()) starts_.insert(*titleMenu);
        std::set<std::string> reached;
        std::vector<std::string> queue(starts_.begin(), starts_.end());
        while (!queue.empty()) {
            // The id is copied because pop_back destroys the element it came from.
            const std::string id = queue.back();
            queue.pop_back();
            // A menu is expanded the first time only, so menus that link to each other do not keep
            // the loop going. With main linking to a and a back to main, both are reached and the
            // walk ends.
            if (!reached.insert(id).second) continue;
            // A menu without links gets an empty set from the lookup, so it adds nothing to the
            // queue.
            for (const std::string& to : edges_[id]) queue.push_back(to);
        }
        for (const LanguageDescription& l : d_.languages) {
            for (const MenuDescription& m : l.menus) {
                // A menu with an empty id cannot be the target of a link and is reported for its
                // form instead, so it is left out here.
                if (!m.id.empty() && !reached.contains(m.id)) report(m.place, "no path reaches menu \"" + m.id + "\"");
            }
        }
    }

    const Description& d_;
    std::vector<Finding>& findings_;
    MediaLibrary library_;
    // Holds the first node for an id that is used more than once.
    std::map<std::string, Named> ids_;
    std::vector<const std::pair<const std::string, Named>*> order_;  // ids_ in description order
    std::vector<std::pair<std::string, std::string>> nodes_;         // every node's place, and its kind and id
    // Frame counts by menu media id, for media whose video could be planned.
    std::map<std::string, std::uint32_t> menuFrames_;
    // For a menu's id, the ids of the menus that its buttons' actions and end actions open.
    std::map<std::string, std::set<std::string>> edges_;
    // Where the walk begins: the starting and root menus, and the title menu when there are
    // titles.
    std::set<std::string> starts_;
    // Once set, it turns the whole reachability check off, for all languages.
    bool menuLinkBroken_ = false;
};

}  // namespace

// Expects a description whose form is in order, as several checks pass over missing parts that
// parsing reports. An empty result means nothing was found.
std::vector<Finding> checkDescription(const Description& description) {
    std::vector<Finding> findings;
    Checker(description, findings).run();
    return findings;
}

// Findings about the form come first. If parsing did not yield a complete description they are the
// only ones returned, because the content checks would run on parts that are not there.
std::vector<Finding> checkDescriptionText(std::string_view json, std::string folder) {
    ParsedDescription parsed = parseDescription(json, std::move(folder));
    std::vector<Finding> findings = std::move(parsed.findings);
    if (!parsed.complete) return findings;
    const std::vector<Finding> checked = checkDescription(parsed.description);
    findings.insert(findings.end(), checked.begin(), checked.end());
    return findings;
}

}  // namespace vexo
