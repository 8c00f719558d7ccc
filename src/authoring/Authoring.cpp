/*
 * Turns a description into a complete media file: a first segment, a menu list, one segment for
 * each menu media and one for each title. Streams are planned before anything is written, because
 * the menu tree stores the file offsets and sizes of segments that come after it. The tree is
 * therefore built twice, first with zero offsets to learn the size of its chunk, then with the
 * real ones. Segments are then written in the planned order, and a total that differs from the
 * plan is an error. The plans and the tree builder point into the description, which must stay in
 * place and unchanged throughout.
 */
#include "authoring/Authoring.h"

#include <algorithm>
#include <map>
#include <optional>

#include "authoring/AuthoringError.h"
#include "authoring/FileWriter.h"
#include "authoring/TitleMedia.h"
#include "container/ChunkId.h"
#include "menu/MenuChunkUtility.h"
#include "menu/MenuException.h"
#include "subtitle/SubtitlePacket.h"
#include "support/MediaTime.h"
#include "support/Utf.h"

namespace vexo {

namespace {

std::u16string wide(std::string_view narrow) { return utf8ToUtf16(narrow); }

// The text form of a chunk id, which menu tracks use to name a stream within its segment. It
// depends on the stream's number, so it must follow the order in which the streams are added to
// the plan.
std::u16string trackCode(unsigned stream, ChunkType type) { return wide(idText(makeChunkId(stream, type))); }

// One menu background with its streams in file order. Video is stream 0; the optional numbers say
// where audio and highlights ended up, and stay empty when the segment has none.
struct MenuMediaPlan {
    const MenuMediaDescription* description = nullptr;
    std::vector<StreamPlan> streams;
    std::optional<unsigned> audioStream;
    std::optional<unsigned> subtitleStream;
    std::uint32_t frames = 0;
    // The end used for a background's audio track when the menu names none: the video's length,
    // unless generated audio sets its own.
    double audioSeconds = 0;
};

struct TitlePlan {
    const TitleDescription* description = nullptr;
    std::vector<StreamPlan> streams;
    std::uint32_t frames = 0;
    std::int64_t frameDuration = 0;
    // For each subtitle track, in the description's order, the frame number of each of its
    // packets. The lists never decrease, which the binary searches in addTitleTracks rely on.
    std::vector<std::vector<std::uint32_t>> packetFrames;
};

double framesToSeconds(std::int64_t frames, std::int64_t frameDuration) {
    return unitsToSeconds(framesToUnits(frames, frameDuration));
}

// The pointers are borrowed from the plans, so the result must not outlive the vector it was made
// from.
std::vector<const ChunkSource*> sourcesOf(const std::vector<StreamPlan>& streams) {
    std::vector<const ChunkSource*> out;
    for (const StreamPlan& s : streams) out.push_back(s.chunks.get());
    return out;
}

// The frame number the index gives each packet of a subtitle stream: the video chunks before it, the
// first of the segment not counted (the demultiplexer's reckoning).
std::vector<std::vector<std::uint32_t>> packetFramesOf(const std::vector<StreamPlan>& streams) {
    // Runs the interleaving without writing, to see which video chunks come before each packet. A
    // packet met after one video chunk gets frame 0, after two frame 1; one met before any video
    // also gets 0. Streams of other kinds keep an empty list, so the result can be indexed by
    // stream number.
    std::vector<std::vector<std::uint32_t>> out(streams.size());
    std::uint32_t videoChunks = 0;
    interleave(sourcesOf(streams), [&](std::size_t stream, std::size_t) {
        const ChunkType type = streams[stream].chunkType();
        if (type == ChunkType::Subtitle) out[stream].push_back(videoChunks == 0 ? 0 : videoChunks - 1);
        if (type == ChunkType::CompressedVideo) ++videoChunks;
    });
    return out;
}

// Builds the menu tree from the description and the plans. The constructor hands out the ids that
// other nodes refer to, and build makes the nodes in an order that has each needed id ready.
// Numbering depends on the description and plans and not on offsets, so two fresh builders given
// the same input number their nodes alike. Use one builder for one build, since the counter and
// the maps are not reset.
class TreeBuilder {
public:
    TreeBuilder(const Description& d, const std::vector<MenuMediaPlan>& menuMedia, const std::vector<TitlePlan>& titles,
                const std::map<const ButtonDescription*, std::uint32_t>& highlightEntries)
        : d_(d), menuMedia_(menuMedia), titles_(titles), highlightEntries_(highlightEntries) {
        // Ids that are named before their node is made.
        for (const LanguageDescription& l : d.languages) {
            // Menus and buttons get their ids up front because an action or an arrow link may name
            // one that comes later in the description.
            for (const MenuDescription& m : l.menus) {
                menuIds_[m.id] = next();
                for (const ButtonDescription& b : m.buttons) buttonIds_[b.id] = next();
            }
        }
        for (std::size_t t = 0; t < d.titles.size(); ++t) {
            const TitleDescription& title = d.titles[t];
            titleIds_[title.id] = next();
            // The chapter keeps its title's id as well, since a play action needs both. The
            // title's id must therefore be assigned first.
            for (const ChapterDescription& c : title.chapters) chapterIds_[c.id] = {next(), titleIds_[title.id]};
            const unsigned audioBase = 1;
            // Follows the stream order of a title segment: video is 0, audio starts at 1,
            // subtitles come after the last audio track. With two audio tracks they are streams 1
            // and 2, and the first subtitle is stream 3.
            const auto subtitleBase = static_cast<unsigned>(1 + title.audio.size());
            for (std::size_t a = 0; a < title.audio.size(); ++a)
                trackCodes_[title.audio[a].id] = {titleIds_[title.id],
                                                  trackCode(audioBase + static_cast<unsigned>(a), ChunkType::Audio)};
            for (std::size_t s = 0; s < title.subtitles.size(); ++s)
                trackCodes_[title.subtitles[s].id] = {
                    titleIds_[title.id], trackCode(subtitleBase + static_cast<unsigned>(s), ChunkType::Subtitle)};
        }
    }

    // offsets: per menu media, then per title, the segment's start and size.
    std::unique_ptr<VexoMediaManager> build(const std::vector<std::pair<std::int64_t, std::int64_t>>& menuSegments,
                                            const std::vector<std::pair<std::int64_t, std::int64_t>>& titleSegments) {
        // The two vectors must be parallel to the menu media and the titles given to the
        // constructor, since they are read by the same index.
        auto root = std::make_unique<VexoMediaManager>();
        root->setObjectID(next());
        root->setDefaultLanguage(wide(d_.defaultLanguage));
        root->setMenuVersion(MenuChunkUtility::kSupportedMenuVersion);
        root->setStartingMenuID(idOf(menuIds_, startingLanguage().startingMenu));

        auto table = std::make_unique<TranslationTable>();
        table->setObjectID(next());
        // The pointer stays valid when the table is moved into the root below, because only
        // ownership moves and not the node. It must be set before the first call of lookup, which
        // adds to the table.
        table_ = table.get();

        // Media first, so that the menus can name their tracks.
        auto media = std::make_unique<Media>();
        media->setObjectID(next());
        buildMenuTracks(*media, menuSegments);
        for (std::size_t t = 0; t < titles_.size(); ++t) buildTitle(*media, titles_[t], titleSegments[t]);

        // The languages come after the media because buildMenu reads the background and overlay
        // ids that buildMenuTracks stored. The media and the table are attached to the root last,
        // so they follow the languages in the tree.
        for (const LanguageDescription& l : d_.languages) {
            auto& languageMenus = root->addChild(std::make_unique<LanguageMenus>());
            languageMenus.setObjectID(next());
            languageMenus.setLanguageCode(wide(l.code));
            languageMenus.setStartingMenuID(idOf(menuIds_, l.startingMenu));
            if (l.rootMenu) languageMenus.setRootMenuID(idOf(menuIds_, *l.rootMenu));
            for (const MenuDescription& m : l.menus) buildMenu(languageMenus, m);
        }
        root->addChild(std::move(media));
        root->addChild(std::move(table));
        return root;
    }

private:
    // Where a track belongs and which stream it is. The default values are also what a map access
    // by an unknown id yields: no title and an empty code.
    struct TrackRef {
        std::int32_t title = kNoObjectID;
        std::u16string code;
    };
    struct ChapterRef {
        std::int32_t chapter = kNoObjectID;
        std::int32_t title = kNoObjectID;
    };

    std::int32_t next() { return nextId_++; }

    // For references that may name nothing: a missing key gives kNoObjectID and, unlike
    // operator[], leaves the map as it was.
    static std::int32_t idOf(const std::map<std::string, std::int32_t>& ids, const std::string& key) {
        auto it = ids.find(key);
        return it == ids.end() ? kNoObjectID : it->second;
    }

    // Falls back to the first language when none has the default code, so the list must not be
    // empty. writeAuthoredFile checks that before it makes a builder.
    const LanguageDescription& startingLanguage() const {
        for (const LanguageDescription& l : d_.languages) {
            if (l.code == d_.defaultLanguage) return l;
        }
        return d_.languages.front();
    }

    // Adds one lookup node with a translation for each language and returns its id. Without names
    // it adds no node and returns kNoObjectID.
    std::int32_t lookup(const Translations& names) {
        if (names.empty()) return kNoObjectID;
        auto& node = table_->addChild(std::make_unique<TranslationLookup>());
        node.setObjectID(next());
        for (const auto& [language, text] : names) {
            auto& translation = node.addChild(std::make_unique<Translation>());
            translation.setObjectID(next());
            translation.setLanguageCode(wide(language));
            translation.setText(text);
        }
        return node.getObjectID();
    }

    // Records where a segment lies in the file. The pair is its start and its whole size, header
    // included, as placesOf supplies them, or zeros in the sizing pass.
    MediaSource& source(MenuNode& parent, std::pair<std::int64_t, std::int64_t> segment, std::u16string_view type) {
        auto& s = parent.addChild(std::make_unique<MediaSource>());
        s.setObjectID(next());
        s.setMediaType(type);
        s.setFileOffset(segment.first);
        s.setFileSize(segment.second);
        return s;
    }

    // Used for video and for subtitles. The range is half open, but its unit differs: frames for
    // video, packet numbers within the stream for subtitles.
    MediaTrack& frameTrack(MenuNode& parent, std::int32_t source, std::u16string code, std::int32_t start,
                           std::int32_t end, std::u16string_view type) {
        auto& t = parent.addChild(std::make_unique<MediaTrack>());
        t.setObjectID(next());
        t.setMediaSourceID(source);
        t.setTrackID(code);
        t.setStartFrame(start);
        t.setEndFrame(end);
        t.setType(type);
        return t;
    }

    // Audio sections are given in seconds, not frames, so callers convert frame numbers first.
    MediaTrack& timeTrack(MenuNode& parent, std::int32_t source, std::u16string code, double start, double end) {
        auto& t = parent.addChild(std::make_unique<MediaTrack>());
        t.setObjectID(next());
        t.setMediaSourceID(source);
        t.setTrackID(code);
        t.setStartTime(start);
        t.setEndTime(end);
        t.setType(u"audio");
        return t;
    }

    void buildMenuTracks(Media& media, const std::vector<std::pair<std::int64_t, std::int64_t>>& segments) {
        auto& tracks = media.addChild(std::make_unique<MenuTracks>());
        tracks.setObjectID(next());
        // Maps a media's name to its source node and plan. A source is made for each menu media,
        // even for one that no menu uses as its background.
        std::map<std::string, std::pair<std::int32_t, const MenuMediaPlan*>> sources;
        for (std::size_t i = 0; i < menuMedia_.size(); ++i) {
            const std::int32_t id = source(tracks, segments[i], u"menuAvi").getObjectID();
            sources[menuMedia_[i].description->id] = {id, &menuMedia_[i]};
        }
        for (const LanguageDescription& l : d_.languages) {
            for (const MenuDescription& m : l.menus) {
                if (!m.background) continue;
                auto found = sources.find(m.background->media);
                if (found == sources.end()) continue;
                const auto [sourceId, plan] = found->second;
                const BackgroundDescription& bg = *m.background;
                // Keyed by the address of the menu's description, which buildMenu looks up later.
                // Both must walk the same Description object and not a copy of it.
                backgroundVideo_[&m] =
                    frameTrack(tracks, sourceId, trackCode(0, ChunkType::CompressedVideo), bg.startFrame,
                               bg.endFrame.value_or(static_cast<std::int32_t>(plan->frames)), u"video")
                        .getObjectID();
                if (plan->audioStream) {
                    backgroundAudio_[&m] = timeTrack(tracks, sourceId, trackCode(*plan->audioStream, ChunkType::Audio),
                                                     bg.audioStart, bg.audioEnd.value_or(plan->audioSeconds))
                                               .getObjectID();
                }
                for (const ButtonDescription& b : m.buttons) {
                    auto entry = highlightEntries_.find(&b);
                    // A button gets no overlay when it has no highlight packet or when the
                    // background's segment has no highlight stream.
                    if (entry == highlightEntries_.end() || !plan->subtitleStream) continue;
                    const auto e = static_cast<std::int32_t>(entry->second);
                    // The section covers a single packet: a button whose highlight is entry 3 gets
                    // the section from 3 to 4.
                    overlays_[&b] = frameTrack(tracks, sourceId, trackCode(*plan->subtitleStream, ChunkType::Subtitle),
                                               e, e + 1, u"subtitle")
                                        .getObjectID();
                }
            }
        }
    }

    // The tracks of a title, or of one chapter of it: frames [first, end) of the video.
    void addTitleTracks(MenuNode& parent, const TitlePlan& plan, std::int32_t sourceId, std::int32_t first,
                        std::int32_t end, const std::vector<std::int32_t>& audioLookups,
                        const std::vector<std::int32_t>& subtitleLookups) {
        const TitleDescription& t = *plan.description;
        frameTrack(parent, sourceId, trackCode(0, ChunkType::CompressedVideo), first, end, u"video");
        for (std::size_t a = 0; a < t.audio.size(); ++a) {
            // Audio has no frame numbers of its own, so the video frames at both ends are
            // converted to seconds with the title's frame duration. The audio section then covers
            // the same span as the video section.
            auto& track =
                timeTrack(parent, sourceId, trackCodes_[t.audio[a].id].code, framesToSeconds(first, plan.frameDuration),
                          framesToSeconds(end, plan.frameDuration));
            track.setLanguageCode(wide(t.audio[a].language));
            track.setTranslationLookupID(audioLookups[a]);
        }
        for (std::size_t s = 0; s < t.subtitles.size(); ++s) {
            // A subtitle section counts packets: those whose frame lies in [first, end).
            const auto& frames = plan.packetFrames[s];
            // Both bounds are the first packet at or after a frame. With packets at frames 0, 10,
            // 24 and 40, a chapter of frames 10 to 40 gives from = 1 and to = 3, which are the
            // packets at 10 and 24. A chapter without packets gives equal bounds.
            const auto from = static_cast<std::int32_t>(
                std::lower_bound(frames.begin(), frames.end(), static_cast<std::uint32_t>(first)) - frames.begin());
            const auto to = static_cast<std::int32_t>(
                std::lower_bound(frames.begin(), frames.end(), static_cast<std::uint32_t>(end)) - frames.begin());
            auto& track = frameTrack(parent, sourceId, trackCodes_[t.subtitles[s].id].code, from, to, u"subtitle");
            track.setLanguageCode(wide(t.subtitles[s].language));
            track.setTranslationLookupID(subtitleLookups[s]);
        }
    }

    void buildTitle(Media& media, const TitlePlan& plan, std::pair<std::int64_t, std::int64_t> segment) {
        const TitleDescription& t = *plan.description;
        auto& title = media.addChild(std::make_unique<Title>());
        title.setObjectID(titleIds_[t.id]);
        title.setTranslationLookupID(lookup(t.names));
        // Gives the code of a default track. The word "none" is passed on as it stands, and a
        // named track gives its stream code. With no name, audio falls back to the first track,
        // while subtitles get an empty code.
        auto code = [&](const std::optional<std::string>& named, const std::vector<TrackDescription>& tracks,
                        bool firstByDefault) {
            if (named) return *named == "none" ? std::u16string(u"none") : trackCodes_[*named].code;
            return firstByDefault && !tracks.empty() ? trackCodes_[tracks.front().id].code : std::u16string();
        };
        title.setDefaultAudioTrack(code(t.defaultAudio, t.audio, true));
        title.setDefaultSubtitleTrack(code(t.defaultSubtitle, t.subtitles, false));
        const std::int32_t sourceId = source(title, segment, u"featureAvi").getObjectID();

        // The names are added to the table once per title, and the title's tracks and those of its
        // chapters share the ids. Calling lookup inside addTitleTracks would repeat the same
        // translations for every chapter.
        std::vector<std::int32_t> audioLookups;
        std::vector<std::int32_t> subtitleLookups;
        for (const TrackDescription& a : t.audio) audioLookups.push_back(lookup(a.names));
        for (const TrackDescription& s : t.subtitles) subtitleLookups.push_back(lookup(s.names));
        const auto frames = static_cast<std::int32_t>(plan.frames);
        addTitleTracks(title, plan, sourceId, 0, frames, audioLookups, subtitleLookups);
        for (std::size_t c = 0; c < t.chapters.size(); ++c) {
            auto& chapter = title.addChild(std::make_unique<Chapter>());
            chapter.setObjectID(chapterIds_[t.chapters[c].id].chapter);
            chapter.setTranslationLookupID(lookup(t.chapters[c].names));
            const auto first = static_cast<std::int32_t>(t.chapters[c].frame);
            // A chapter ends where the next one starts, and the last ends with the title. Chapters
            // at frames 0, 250 and 600 of a 1000-frame title cover 0 to 250, 250 to 600 and 600 to
            // 1000. This needs the chapters in ascending order of frame.
            const std::int32_t end =
                c + 1 < t.chapters.size() ? static_cast<std::int32_t>(t.chapters[c + 1].frame) : frames;
            addTitleTracks(chapter, plan, sourceId, first, end, audioLookups, subtitleLookups);
        }
    }

    // Collects the actions under one Action node, in the order of the description, and returns
    // that node's id for the caller to store. An empty list adds no node and returns kNoObjectID.
    std::int32_t buildActions(MenuNode& parent, const std::vector<ActionDescription>& actions) {
        if (actions.empty()) return kNoObjectID;
        auto& action = parent.addChild(std::make_unique<Action>());
        action.setObjectID(next());
        for (const ActionDescription& a : actions) {
            using Kind = ActionDescription::Kind;
            switch (a.kind) {
            case Kind::Play:
            case Kind::Resume: {
                auto node = a.kind == Kind::Play ? std::make_unique<PlayAction>()
                                                 : std::make_unique<PlayFromCurrentOffsetAction>();
                // Chapters are tried first, so a name that is both a chapter and a title means the
                // chapter. For a title, both the media object and the title id are the title
                // itself; an unknown name gives kNoObjectID for both.
                if (auto chapter = chapterIds_.find(a.target); chapter != chapterIds_.end()) {
                    node->setMediaObjectID(chapter->second.chapter);
                    node->setTitleID(chapter->second.title);
                } else {
                    node->setMediaObjectID(idOf(titleIds_, a.target));
                    node->setTitleID(idOf(titleIds_, a.target));
                }
                node->setObjectID(next());
                action.addChild(std::move(node));
                break;
            }
            case Kind::Menu: {
                auto& node = action.addChild(std::make_unique<MenuTransitionAction>());
                node.setObjectID(next());
                node.setMenuID(idOf(menuIds_, a.target));
                break;
            }
            case Kind::Button: {
                auto& node = action.addChild(std::make_unique<ButtonTransitionAction>());
                node.setObjectID(next());
                node.setButtonMenuID(idOf(buttonIds_, a.target));
                break;
            }
            case Kind::Audio:
            case Kind::AudioOff:
            case Kind::Subtitle:
            case Kind::SubtitleOff: {
                const bool audio = a.kind == Kind::Audio || a.kind == Kind::AudioOff;
                const bool off = a.kind == Kind::AudioOff || a.kind == Kind::SubtitleOff;
                std::unique_ptr<MenuNode> node;
                // The target means different things: switching off names a title, whose code
                // becomes "none", while selecting names a track, which brings its title and stream
                // code along.
                const TrackRef ref = off ? TrackRef{idOf(titleIds_, a.target), u"none"} : trackCodes_[a.target];
                if (audio) {
                    auto select = std::make_unique<AudioSelectAction>();
                    select->setTitleID(ref.title);
                    select->setTrackID(ref.code);
                    node = std::move(select);
                } else {
                    auto select = std::make_unique<SubtitleSelectAction>();
                    select->setTitleID(ref.title);
                    select->setTrackID(ref.code);
                    node = std::move(select);
                }
                node->setObjectID(next());
                action.addChild(std::move(node));
                break;
            }
            }
        }
        return action.getObjectID();
    }

    void buildMenu(LanguageMenus& language, const MenuDescription& m) {
        auto& menu = language.addChild(std::make_unique<VexoMediaMenu>());
        menu.setObjectID(menuIds_[m.id]);
        menu.setMenuName(m.name);
        menu.setMenuType(wide(m.type));
        if (auto it = backgroundVideo_.find(&m); it != backgroundVideo_.end()) menu.setBackgroundVideoID(it->second);
        if (auto it = backgroundAudio_.find(&m); it != backgroundAudio_.end()) menu.setBackgroundAudioID(it->second);
        // A button named by the description wins, and otherwise the first button is where the menu
        // starts. A menu without buttons and without a named one leaves the field unset.
        if (m.startingButton) {
            menu.setStartingMenuItemID(idOf(buttonIds_, *m.startingButton));
        } else if (!m.buttons.empty()) {
            menu.setStartingMenuItemID(buttonIds_[m.buttons.front().id]);
        }
        for (const ButtonDescription& b : m.buttons) {
            auto& button = menu.addChild(std::make_unique<ButtonMenu>());
            button.setObjectID(buttonIds_[b.id]);
            button.setText(b.text);
            // The overlay id exists only if buildMenuTracks found a highlight for this button;
            // otherwise the field keeps its default.
            if (auto it = overlays_.find(&b); it != overlays_.end()) button.setOverlayID(it->second);
            if (b.up) button.setUpAction(idOf(buttonIds_, *b.up));
            if (b.down) button.setDownAction(idOf(buttonIds_, *b.down));
            if (b.left) button.setLeftAction(idOf(buttonIds_, *b.left));
            if (b.right) button.setRightAction(idOf(buttonIds_, *b.right));
            if (b.rectangle) {
                auto& rect = button.addChild(std::make_unique<MenuRectangle>());
                rect.setObjectID(next());
                rect.setLeft(b.rectangle->left);
                rect.setTop(b.rectangle->top);
                rect.setWidth(b.rectangle->width);
                rect.setHeight(b.rectangle->height);
            }
            // The actions become children of the button, and the button also stores the id of
            // their node. The menu does the same for its entry and end actions below.
            button.setSelectAction(buildActions(button, b.actions));
        }
        menu.setEntryActionID(buildActions(menu, m.entryActions));
        menu.setEndActionID(buildActions(menu, m.endActions));
    }

    // These are references, so the description, the plans and the highlight map must outlive the
    // builder. The maps keyed by pointer also need the described menus and buttons to stay where
    // they are in memory.
    const Description& d_;
    const std::vector<MenuMediaPlan>& menuMedia_;
    const std::vector<TitlePlan>& titles_;
    const std::map<const ButtonDescription*, std::uint32_t>& highlightEntries_;
    // Shared by every node of the tree, so an id is used once whatever the type of the node.
    std::int32_t nextId_ = 1;
    std::map<std::string, std::int32_t> menuIds_;
    std::map<std::string, std::int32_t> buttonIds_;
    std::map<std::string, std::int32_t> titleIds_;
    std::map<std::string, ChapterRef> chapterIds_;
    std::map<std::string, TrackRef> trackCodes_;
    std::map<const MenuDescription*, std::int32_t> backgroundVideo_;
    std::map<const MenuDescription*, std::int32_t> backgroundAudio_;
    std::map<const ButtonDescription*, std::int32_t> overlays_;
    TranslationTable* table_ = nullptr;
};

std::vector<std::byte> menuChunk(const VexoMediaManager& root) {
    try {
        return MenuChunkUtility::writeMenu(root);
    } catch (MenuException* e) {
        // The menu code throws its exceptions by pointer. Taking ownership here frees the object,
        // after its message has been copied into the new error.
        std::unique_ptr<MenuException> owned(e);
        throw AuthoringError("the menu cannot be written: " + utf16ToUtf8(owned->getMessage()));
    }
}

// A source's plan; what cannot be had is an error at the source's place.
template <typename Plan>
StreamPlan placed(const StreamSource& source, Plan plan) {
    // The plan is passed as a callable so that it runs inside this try block. An AuthoringError
    // raised while planning then comes out with the source's place in front; exceptions of other
    // types pass through unchanged.
    try {
        return plan();
    } catch (const AuthoringError& e) {
        throw AuthoringError(source.place + ": " + e.what());
    }
}

SegmentParts segmentParts(FourCC tag, const std::vector<StreamPlan>& streams,
                          const std::optional<std::u16string>& metadata) {
    SegmentWriter w(tag);
    for (const StreamPlan& s : streams) w.addStream(s.description);
    if (metadata) w.setMetadataText(*metadata);
    return w.parts();
}

SegmentParts menuListParts(std::vector<std::byte> chunk) {
    SegmentWriter w(fourcc::kRiff);
    w.addTopLevelList(fourcc::kMenuList, std::move(chunk));
    return w.parts();
}

// One segment of the file, planned.
struct SegmentJob {
    AuthoredSegment::Role role;
    std::string id;
    std::string place;  // of what the segment is made from, for a segment too large
    SegmentParts parts;
    // Points to a vector held by the caller, inside the menu media or title plans. Those must be
    // complete before jobs are made, because growing them afterwards would leave this pointer
    // dangling.
    std::vector<StreamPlan>* streams = nullptr;  // none for the menu list
    MovieContents contents;
    // Counted from the beginning of the authored file, which need not be the beginning of the
    // sink.
    std::uint64_t start = 0;
    std::uint64_t sizeField = 0;
};

// Reports progress every few megabytes, so that a file of small chunks costs no more calls than one of large ones.
class Progress {
public:
    Progress(const std::function<void(std::uint64_t, std::uint64_t)>& report, std::uint64_t total)
        : report_(report), total_(total) {}
    void add(std::uint64_t bytes) {
        written_ += bytes;
        // Reports once at least 4 MiB have gathered since the last report. With chunks of 1 MiB
        // that is every fourth call.
        if (report_ && written_ - reported_ >= kStep) at(written_);
    }
    // Reports at once, whatever the step, and takes the position as the new truth. Bytes that were
    // written without add, such as a segment's headers, are picked up this way.
    void at(std::uint64_t position) {
        written_ = position;
        reported_ = position;
        if (report_) report_(position, total_);
    }

private:
    static constexpr std::uint64_t kStep = std::uint64_t{4} << 20;
    // A reference to the caller's function, which must outlive this object. An empty function
    // turns reporting off.
    const std::function<void(std::uint64_t, std::uint64_t)>& report_;
    std::uint64_t total_;
    std::uint64_t written_ = 0;
    std::uint64_t reported_ = 0;
};

}  // namespace

std::string trackStreamName(const TrackDescription& track) {
    // The title is optional: "Commentary", "en" and "03" give "Commentary - en;03", and without a
    // title the name is "- en;03".
    return (track.title.empty() ? std::string() : track.title + " ") + "- " + track.language + ";" + track.typeCode;
}

std::uint64_t plannedSegmentSize(FourCC tag, const std::vector<StreamPlan>& streams,
                                 const std::optional<std::u16string>& metadata) {
    // The result is the value for the segment's size field, so it leaves out the segment's own
    // header. It can be handed to segmentSizeMistake as it is.
    return SegmentStream::sizeField(segmentParts(tag, streams, metadata), movieContents(streams));
}

std::optional<std::string> segmentSizeMistake(std::uint64_t sizeField) {
    // The sum is kept in 64 bits so that a size beyond the 32-bit field shows up here instead of
    // wrapping. A field of 4294967295 passes; 4294967296 gives a message that names 4294967304
    // bytes.
    constexpr std::uint64_t kMaxSizeField = 0xFFFFFFFFu;
    if (sizeField <= kMaxSizeField) return std::nullopt;
    return "its segment would be " + std::to_string(sizeField + 8) + " bytes, more than the " +
           std::to_string(kMaxSizeField) + " a segment's size field holds";
}

// Gathers the highlights of all buttons shown over one menu media, across every language, into one
// subtitle stream. It also records in entries which packet belongs to which button. The plan may
// come back with no chunks, and the caller then leaves the stream out.
StreamPlan highlightPlan(const Description& d, const std::string& menuMedia, MediaLibrary& library,
                         std::map<const ButtonDescription*, std::uint32_t>& entries) {
    StreamPlan highlights;
    highlights.kind = StreamKind::Subtitle;
    highlights.description = subtitleStream(d.frameWidth, d.frameHeight);
    auto chunks = std::make_unique<MadeChunks>();
    for (const LanguageDescription& l : d.languages) {
        for (const MenuDescription& menu : l.menus) {
            if (!menu.background || menu.background->media != menuMedia) continue;
            for (const ButtonDescription& b : menu.buttons) {
                if (!b.highlight || !b.rectangle) continue;
                // Taken before the packet is added, so the first button gets 0. The number counts
                // within this media's stream, which is how the overlay track addresses it.
                entries[&b] = static_cast<std::uint32_t>(chunks->count());
                // Menu subtitles carry no time of their own; they follow the first frame.
                chunks->add(0, true, [&b, &library] {
                    try {
                        return highlightPacket(*b.highlight, *b.rectangle, library);
                    } catch (const AuthoringError& e) {
                        throw AuthoringError(b.highlight->place + ": " + e.what());
                    }
                });
            }
        }
    }
    // The size has to be read before the chunks are moved away on the following line.
    highlights.dataBytes = chunks->dataBytes();
    highlights.chunks = std::move(chunks);
    return highlights;
}

AuthoredFile writeAuthoredFile(const Description& d, ByteSink& sink, const AuthoringOptions& options) {
    // The builder takes the first language when the default is not found, so an empty list has to
    // be refused before it runs.
    if (d.languages.empty()) throw AuthoringError("the description has no language");
    MediaLibrary library(d.folder);
    library.setNotices(options.imports);
    const FrameGeometry frame{d.frameWidth, d.frameHeight};

    // The first segment: what a player without menus shows.
    std::vector<StreamPlan> first;
    if (d.firstSegmentVideo.present()) {
        first.push_back(placed(d.firstSegmentVideo, [&] { return videoPlan(d.firstSegmentVideo, library); }));
    } else {
        GeneratedVideo video;
        video.frames = kDefaultFirstSegmentFrames;
        video.width = d.frameWidth;
        video.height = d.frameHeight;
        first.push_back(planVideo(video));
    }

    // Menu segments: background video, audio, and the highlights of every button shown over them.
    std::vector<MenuMediaPlan> menuMedia;
    std::map<const ButtonDescription*, std::uint32_t> highlightEntries;
    for (const MenuMediaDescription& m : d.menuMedia) {
        MenuMediaPlan plan;
        plan.description = &m;
        StreamPlan video = placed(m.video, [&] { return videoPlan(m.video, library); });
        // One video chunk is one frame, so the chunk count serves as the length in frames.
        plan.frames = static_cast<std::uint32_t>(video.chunkCount());
        const double seconds = framesToSeconds(plan.frames, video.frameDuration);
        plan.audioSeconds = seconds;
        plan.streams.push_back(std::move(video));
        if (m.audio.present()) {
            // The stream's number is the count before it is added. With audio, the streams are
            // video 0, audio 1 and highlights 2; without it, the highlights become stream 1.
            plan.audioStream = static_cast<unsigned>(plan.streams.size());
            plan.streams.push_back(placed(m.audio, [&] { return audioPlan(m.audio, library, seconds); }));
            // Generated audio may state a length of its own, and the background's audio track then
            // ends there by default instead of with the video.
            if (const auto* g = std::get_if<GeneratedAudio>(&m.audio.how); g && g->seconds)
                plan.audioSeconds = *g->seconds;
        }
        StreamPlan highlights = highlightPlan(d, m.id, library, highlightEntries);
        if (highlights.chunkCount() > 0) {
            plan.subtitleStream = static_cast<unsigned>(plan.streams.size());
            plan.streams.push_back(std::move(highlights));
        }
        menuMedia.push_back(std::move(plan));
    }

    // Titles: video, then the audio tracks, then the subtitle tracks, each named with its codes.
    std::vector<TitlePlan> titles;
    for (const TitleDescription& t : d.titles) {
        TitlePlan plan;
        plan.description = &t;
        StreamPlan video = placed(t.video, [&] { return videoPlan(t.video, library); });
        plan.frames = static_cast<std::uint32_t>(video.chunkCount());
        plan.frameDuration = video.frameDuration;
        const double seconds = framesToSeconds(plan.frames, plan.frameDuration);
        plan.streams.push_back(std::move(video));
        for (const TrackDescription& a : t.audio) {
            StreamPlan audio = placed(a.source, [&] { return audioPlan(a.source, library, seconds); });
            // The name is set on the finished plan, whatever the source of the audio, so that it
            // always comes from the description.
            audio.description.name = trackStreamName(a);
            plan.streams.push_back(std::move(audio));
        }
        for (const TrackDescription& s : t.subtitles) {
            StreamPlan subs = placed(s.source, [&] { return subtitlePlan(s.source, library, frame); });
            subs.description.name = trackStreamName(s);
            plan.streams.push_back(std::move(subs));
        }
        // Has to wait until all streams are in place, because the frame of a packet follows from
        // how the complete set is interleaved.
        const auto frames = packetFramesOf(plan.streams);
        const std::size_t firstSubtitle = 1 + t.audio.size();
        for (std::size_t s = 0; s < t.subtitles.size(); ++s) plan.packetFrames.push_back(frames[firstSubtitle + s]);
        titles.push_back(std::move(plan));
    }

    // Every segment, sized. The segments' sizes do not depend on where they go, nor the menu chunk's
    // size on the offsets it holds: a tree with every offset 0 sizes the menu list.
    std::vector<SegmentJob> jobs;
    // Sizes a segment from its planned streams, without writing it. Metadata goes into the first
    // segment and the titles, but not into the menu segments.
    auto job = [&](AuthoredSegment::Role role, std::string id, std::string place, FourCC tag,
                   std::vector<StreamPlan>& streams, bool withMetadata) {
        SegmentJob j{role,
                     std::move(id),
                     std::move(place),
                     segmentParts(tag, streams, withMetadata ? d.metadata : std::nullopt),
                     &streams,
                     movieContents(streams)};
        jobs.push_back(std::move(j));
    };
    job(AuthoredSegment::Role::First, "", "description.first_segment", fourcc::kRiff, first, true);
    // Remembers the menu list's place, right after the first segment. The menu media follow it and
    // the titles come after those, an order that placesOf depends on further down.
    const std::size_t menuListIndex = jobs.size();
    TreeBuilder sizing(d, menuMedia, titles, highlightEntries);
    const std::vector<std::pair<std::int64_t, std::int64_t>> noMenuSegments(menuMedia.size(), {0, 0});
    const std::vector<std::pair<std::int64_t, std::int64_t>> noTitleSegments(titles.size(), {0, 0});
    // This tree is dropped once its size is known. A chunk of that many zero bytes then holds the
    // place of the real one.
    const std::size_t chunkSize = menuChunk(*sizing.build(noMenuSegments, noTitleSegments)).size();
    jobs.push_back({AuthoredSegment::Role::MenuList,
                    "",
                    "description.languages",
                    menuListParts(std::vector<std::byte>(chunkSize)),
                    nullptr,
                    {}});
    for (MenuMediaPlan& m : menuMedia)
        job(AuthoredSegment::Role::Menu, m.description->id, m.description->place, fourcc::kMenuRiff, m.streams, false);
    for (TitlePlan& t : titles)
        job(AuthoredSegment::Role::Title, t.description->id, t.description->place, fourcc::kRiff, t.streams, true);

    std::uint64_t position = 0;
    // Segments lie end to end, so each one starts where the header and contents of the one before
    // it end. The size is checked here, before any byte reaches the sink.
    for (SegmentJob& j : jobs) {
        j.start = position;
        j.sizeField = SegmentStream::sizeField(j.parts, j.contents);
        if (auto mistake = segmentSizeMistake(j.sizeField)) throw AuthoringError(j.place + ": " + *mistake);
        position += layout::kChunkHeaderSize + j.sizeField;
    }
    const std::uint64_t total = position;
    // Gives start and whole size, header included, for a run of jobs. With the menu list at index
    // 1 and two menu media, the media are jobs 2 and 3 and the titles begin at job 4.
    auto placesOf = [&](std::size_t from, std::size_t count) {
        std::vector<std::pair<std::int64_t, std::int64_t>> out;
        for (std::size_t i = from; i < from + count; ++i)
            out.emplace_back(static_cast<std::int64_t>(jobs[i].start),
                             static_cast<std::int64_t>(layout::kChunkHeaderSize + jobs[i].sizeField));
        return out;
    };

    // A second builder is needed because the first has already used up its ids and filled its
    // maps. Starting afresh gives the same ids as in the sizing pass.
    TreeBuilder builder(d, menuMedia, titles, highlightEntries);
    AuthoredFile out;
    out.menu = builder.build(placesOf(menuListIndex + 1, menuMedia.size()),
                             placesOf(menuListIndex + 1 + menuMedia.size(), titles.size()));
    std::vector<std::byte> chunk = menuChunk(*out.menu);
    // Every offset in the tree was worked out from the earlier size. A chunk of another length
    // would shift the segments behind it and make those offsets wrong.
    if (chunk.size() != chunkSize) throw AuthoringError("the menu chunk changed its size between passes");
    jobs[menuListIndex].parts = menuListParts(std::move(chunk));

    // The sink may already hold bytes. Progress and the final check are therefore measured from
    // here.
    const std::uint64_t base = sink.size();
    Progress progress(options.progress, total);
    for (SegmentJob& j : jobs) {
        SegmentStream segment(sink, j.parts, j.contents, j.start, options.keepChunkLayouts);
        progress.at(sink.size() - base);
        // The menu list has no streams: its content is already in its parts, so there is nothing
        // to interleave.
        if (j.streams) writeInterleaved(segment, *j.streams, [&](std::uint64_t bytes) { progress.add(bytes); });
        AuthoredSegment written;
        written.role = j.role;
        written.id = j.id;
        // Completes the segment before the next one is begun, since they share one sink and lie
        // end to end.
        written.layout = segment.finish();
        out.segments.push_back(std::move(written));
    }
    // Catches a segment whose written size departs from its plan, as the offsets in the menu tree
    // would then point to the wrong places.
    if (sink.size() - base != total) throw AuthoringError("the file came out of another size than planned");
    // Makes sure that the last report shows the full total, even if less than one step was written
    // since the one before.
    progress.at(total);
    return out;
}

// Authors the file in memory and returns its bytes with the result. It also asks for the chunk
// layouts to be kept, which writeAuthoredFile otherwise leaves to the caller's options.
AuthoredFile authorFile(const Description& d) {
    MemorySink sink;
    AuthoringOptions options;
    options.keepChunkLayouts = true;
    AuthoredFile out = writeAuthoredFile(d, sink, options);
    out.bytes = sink.take();
    return out;
}

}  // namespace vexo
