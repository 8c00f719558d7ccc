// The samples, authored, read back through the project's own parsers (and the tool's commands) exactly
// as their descriptions say: segments and streams, stream names and codes, the menu tree with every
// button, link, action, highlight and track, and the subtitle packets' times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include "authoring/Authoring.h"
#include "authoring/DescriptionChecker.h"
#include "authoring/GeneratedMedia.h"
#include "authoring/PlainAviImport.h"
#include "container/CodeTables.h"
#include "container/MenuList.h"
#include "container/SegmentHeader.h"
#include "menu/MenuChunkUtility.h"
#include "subtitle/SubtitlePacket.h"
#include "support/Utf.h"

namespace vexo {
namespace {

using Json = nlohmann::json;

std::string sample(const std::string& name) { return std::string(VEXO_SAMPLES) + "/" + name; }

// Both the parse and the check must come back without findings, because the tests take the
// description as the truth to compare with. The parser also gets the directory the description
// lies in.
Description load(const std::string& path) {
    const std::vector<std::byte> bytes = readWholeFile(path, 1 << 20);
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ParsedDescription parsed = parseDescription(text, std::filesystem::path(path).parent_path().string());
    EXPECT_TRUE(parsed.findings.empty());
    EXPECT_TRUE(checkDescription(parsed.description).empty());
    return parsed.description;
}

std::u16string w(const std::string& s) { return utf8ToUtf16(s); }

// Only direct children count, in tree order. The cast alone would also let through classes derived
// from Node, so the tag of a default-made Node is compared too. The pointers belong to the tree
// and last as long as it does.
template <typename Node>
std::vector<const Node*> childrenOf(const MenuNode& node) {
    std::vector<const Node*> out;
    for (std::size_t i = 0; i < node.getChildCount(); ++i) {
        if (auto* n = dynamic_cast<const Node*>(node.getChild(i)); n && n->getTagName() == Node().getTagName())
            out.push_back(n);
    }
    return out;
}

// What the parsers make of an authored file.
struct ReadBack {
    // Parallel to starts: segments[i] was parsed at file offset starts[i].
    std::vector<SegmentHeader> segments;
    std::vector<std::uint64_t> starts;
    // Stays null when no menu list is found or its chunk cannot be read.
    std::unique_ptr<VexoMediaManager> menu;
};

// Walks the segments from offset 0, each one starting right where the one before it ends, then
// looks for the menu list in the whole file and parses its chunk.
ReadBack readBack(const std::vector<std::byte>& bytes) {
    ReadBack out;
    MemoryReader reader(bytes);
    for (std::uint64_t start = 0; start + 8 <= bytes.size();) {
        SegmentHeader h;
        // A function that returns a value cannot use ASSERT, so a failed parse is recorded and the
        // walk goes on. The header is stored all the same, which keeps the segment indexes in step
        // with the file.
        EXPECT_EQ(h.parse(start, reader), kS_OK) << "segment at " << start;
        out.segments.push_back(std::move(h));
        out.starts.push_back(start);
        // The size field is 32 bits, low byte first, and does not count the 8 bytes before the
        // data: 10 27 00 00 is 10000, so the next segment starts 10008 bytes further on.
        start += 8 + (std::to_integer<std::uint64_t>(bytes[start + 4]) |
                      std::to_integer<std::uint64_t>(bytes[start + 5]) << 8 |
                      std::to_integer<std::uint64_t>(bytes[start + 6]) << 16 |
                      std::to_integer<std::uint64_t>(bytes[start + 7]) << 24);
    }
    const auto list = findMenuList(reader);
    EXPECT_TRUE(list.has_value());
    std::vector<std::byte> chunk;
    if (list && readMenuChunk(reader, *list, chunk) == kS_OK) out.menu = MenuChunkUtility::parseMenu(chunk);
    return out;
}

// Authors one sample and reads it back before every test, so each test can compare the description
// (d_), the written file (file_) and the parsed result (back_). The nodes, media_ among them,
// belong to the tree in back_.menu. A failed ASSERT in SetUp keeps the test body from running, so
// the bodies use media_ without checking it.
class AuthoredSample : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        d_ = load(sample(GetParam()));
        file_ = authorFile(d_);
        back_ = readBack(file_.bytes);
        ASSERT_TRUE(back_.menu);
        media_ = back_.menu->getMedia();
        ASSERT_NE(media_, nullptr);
    }

    // Index of the segment that starts exactly at offset; an offset inside a segment does not
    // count. Without a match the test is marked as failed, and the 0 returned only lets the caller
    // go on with a valid index.
    std::size_t segmentAt(std::int64_t offset) const {
        for (std::size_t i = 0; i < back_.starts.size(); ++i) {
            if (static_cast<std::int64_t>(back_.starts[i]) == offset) return i;
        }
        ADD_FAILURE() << "no segment starts at " << offset;
        return 0;
    }
    // Null when the tree has no MediaTrack of that id, so callers assert the result before they
    // use it.
    const MediaTrack* track(std::int32_t id) const {
        return dynamic_cast<const MediaTrack*>(media_->findByIdAndTag(id, u"MediaTrack"));
    }
    // A track has no file position of its own; it names a media source, which has one. The -1 for
    // a missing source equals no segment start, so segmentAt then reports a failure as well.
    std::int64_t sourceOffset(const MediaTrack& t) const {
        auto* s = dynamic_cast<const MediaSource*>(media_->findByIdAndTag(t.getMediaSourceID(), u"MediaSource"));
        EXPECT_NE(s, nullptr);
        return s ? s->getFileOffset() : -1;
    }
    // The translations under a lookup node, in tree order, in the form the description holds them,
    // so that the two compare with ==. An id without a node gives an empty list, which equals a
    // description without names.
    Translations names(std::int32_t lookup) const {
        Translations out;
        const MenuNode* node = back_.menu->findByIdAndTag(lookup, u"TranslationLookup");
        if (!node) return out;
        for (const Translation* t : childrenOf<Translation>(*node))
            out.emplace_back(utf16ToUtf8(t->getLanguageCode()), t->getText());
        return out;
    }

    Description d_;
    AuthoredFile file_;
    ReadBack back_;
    const Media* media_ = nullptr;
};

// Expects two leading segments that are not menu segments, then one menu segment for each menu
// medium, then one segment for each title. With 2 menu media and 3 titles that makes 7 segments,
// the titles at indexes 4 to 6. The other tests rely on the same positions.
TEST_P(AuthoredSample, SegmentsAreLaidOutAsTheDemultiplexerReadsThem) {
    ASSERT_EQ(back_.segments.size(), 2 + d_.menuMedia.size() + d_.titles.size());
    EXPECT_FALSE(back_.segments[0].isMenuSegment());
    EXPECT_FALSE(back_.segments[1].isMenuSegment());
    for (std::size_t i = 0; i < d_.menuMedia.size(); ++i) EXPECT_TRUE(back_.segments[2 + i].isMenuSegment());
    for (std::size_t i = 0; i < d_.titles.size(); ++i) {
        const SegmentHeader& h = back_.segments[2 + d_.menuMedia.size() + i];
        EXPECT_FALSE(h.isMenuSegment());
        if (d_.metadata) {
            // Two bytes for each UTF-16 unit, with no terminator counted. This is asserted first,
            // so the text rebuilt below has the length of the described one.
            ASSERT_EQ(h.metadataSize(), 2 * d_.metadata->size());
            std::u16string text;
            // Low byte first: 41 00 is the letter A.
            for (std::size_t i = 0; i + 1 < h.metadata().size(); i += 2)
                text += static_cast<char16_t>(std::to_integer<unsigned>(h.metadata()[i]) |
                                              std::to_integer<unsigned>(h.metadata()[i + 1]) << 8);
            EXPECT_EQ(text, *d_.metadata);
        }
    }
}

// A media source is its segment: the segment's start and its whole length, 8 + the size field.
TEST_P(AuthoredSample, EveryMediaSourceIsTheSegmentItNames) {
    std::vector<MenuNode*> sources;
    media_->getDescendantsByTagName(u"MediaSource", sources);
    ASSERT_EQ(sources.size(), d_.menuMedia.size() + d_.titles.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The search was by tag, so the node's type is known and the cast needs no check.
        const auto* source = static_cast<const MediaSource*>(sources[i]);
        const std::size_t segment = 2 + i;  // menu segments, then titles, as the tree lists them
        ASSERT_LT(segment, back_.starts.size());
        EXPECT_EQ(source->getFileOffset(), static_cast<std::int64_t>(back_.starts[segment])) << i;
        // A segment ends where the next one starts, and the last one at the end of the file. The
        // expected size thus comes from the walk over the file, not from the tree under test.
        const std::uint64_t end = segment + 1 < back_.starts.size() ? back_.starts[segment + 1] : file_.bytes.size();
        EXPECT_EQ(source->getFileSize(), static_cast<std::int64_t>(end - back_.starts[segment])) << i;
    }
}

// Works in two passes. The first pairs description and tree by position and notes the object id
// each description id was given; the second compares every link through that map. The counts are
// asserted before the indexing, as a missing node would shift all pairs after it.
TEST_P(AuthoredSample, LanguagesMenusAndButtonsAreAsDescribed) {
    const auto languages = back_.menu->getLanguageMenus();
    ASSERT_EQ(languages.size(), d_.languages.size());
    EXPECT_EQ(back_.menu->getDefaultLanguage(), w(d_.defaultLanguage));
    // Description ids to object ids, by position in the tree.
    std::map<std::string, std::int32_t> ids;
    // The map is filled completely before the first comparison, because a link can name a menu,
    // button, title or chapter that comes later in the tree.
    for (std::size_t l = 0; l < languages.size(); ++l) {
        const auto menus = childrenOf<VexoMediaMenu>(*languages[l]);
        ASSERT_EQ(menus.size(), d_.languages[l].menus.size());
        for (std::size_t m = 0; m < menus.size(); ++m) {
            ids[d_.languages[l].menus[m].id] = menus[m]->getObjectID();
            const auto buttons = childrenOf<ButtonMenu>(*menus[m]);
            ASSERT_EQ(buttons.size(), d_.languages[l].menus[m].buttons.size());
            for (std::size_t b = 0; b < buttons.size(); ++b)
                ids[d_.languages[l].menus[m].buttons[b].id] = buttons[b]->getObjectID();
        }
    }
    const auto titles = childrenOf<Title>(*media_);
    ASSERT_EQ(titles.size(), d_.titles.size());
    for (std::size_t t = 0; t < titles.size(); ++t) {
        ids[d_.titles[t].id] = titles[t]->getObjectID();
        const auto chapters = childrenOf<Chapter>(*titles[t]);
        ASSERT_EQ(chapters.size(), d_.titles[t].chapters.size());
        for (std::size_t c = 0; c < chapters.size(); ++c) ids[d_.titles[t].chapters[c].id] = chapters[c]->getObjectID();
    }
    // An absent link must read back as kNoObjectID. A name that is not in the map makes at()
    // throw, which ends the test as a failure.
    auto idOf = [&](const std::optional<std::string>& name) { return name ? ids.at(*name) : kNoObjectID; };

    for (std::size_t l = 0; l < languages.size(); ++l) {
        const LanguageDescription& ld = d_.languages[l];
        EXPECT_EQ(languages[l]->getLanguageCode(), w(ld.code));
        EXPECT_EQ(languages[l]->getStartingMenuID(), ids.at(ld.startingMenu));
        // Without a root menu in the description, the starting menu serves as the root.
        EXPECT_EQ(languages[l]->getRootMenuID(), ld.rootMenu ? ids.at(*ld.rootMenu) : ids.at(ld.startingMenu));
        const auto menus = childrenOf<VexoMediaMenu>(*languages[l]);
        for (std::size_t m = 0; m < menus.size(); ++m) {
            const MenuDescription& md = ld.menus[m];
            SCOPED_TRACE(md.id);
            EXPECT_EQ(menus[m]->getMenuName(), md.name);
            EXPECT_EQ(menus[m]->getMenuType(), w(md.type));
            const auto buttons = childrenOf<ButtonMenu>(*menus[m]);
            // Without a starting button the menu starts on its first button, and a menu without
            // buttons on none.
            EXPECT_EQ(menus[m]->getStartingMenuItemID(), md.startingButton ? ids.at(*md.startingButton)
                                                         : buttons.empty() ? kNoObjectID
                                                                           : buttons[0]->getObjectID());
            // The segment of this menu's background, shared by the checks of its buttons below. It
            // stays empty for a menu without a background, and the ASSERT_TRUE(segment) there then
            // fails for any button.
            std::optional<std::size_t> segment;
            if (md.background) {
                const MediaTrack* video = track(menus[m]->getBackgroundVideoID());
                ASSERT_NE(video, nullptr);
                // In AVI chunk names the two digits are the stream number and dc marks compressed
                // video, so the background has to be stream 0.
                EXPECT_EQ(video->getTrackID(), u"00dc");
                segment = segmentAt(sourceOffset(*video));
                EXPECT_TRUE(back_.segments[*segment].isMenuSegment());
                // The end frame is exclusive. Left out of the description, it is the number of
                // entries in stream 0, so the background runs to the end of its segment.
                EXPECT_EQ(video->getStartFrame(), md.background->startFrame);
                EXPECT_EQ(video->getEndFrame(), md.background->endFrame.value_or(
                                                    static_cast<std::int32_t>(back_.segments[*segment].entryCount(0))));
            } else {
                EXPECT_EQ(menus[m]->getBackgroundVideoID(), kNoObjectID);
            }
            for (std::size_t b = 0; b < buttons.size(); ++b) {
                const ButtonDescription& bd = md.buttons[b];
                SCOPED_TRACE(bd.id);
                EXPECT_EQ(buttons[b]->getText(), bd.text);
                EXPECT_EQ(buttons[b]->getUpAction(), idOf(bd.up));
                EXPECT_EQ(buttons[b]->getDownAction(), idOf(bd.down));
                EXPECT_EQ(buttons[b]->getLeftAction(), idOf(bd.left));
                EXPECT_EQ(buttons[b]->getRightAction(), idOf(bd.right));
                const auto rects = childrenOf<MenuRectangle>(*buttons[b]);
                ASSERT_EQ(rects.size(), 1u);
                EXPECT_EQ(rects[0]->getLeft(), bd.rectangle->left);
                EXPECT_EQ(rects[0]->getTop(), bd.rectangle->top);
                EXPECT_EQ(rects[0]->getWidth(), bd.rectangle->width);
                EXPECT_EQ(rects[0]->getHeight(), bd.rectangle->height);

                // The highlight: one packet of the menu segment's subtitle stream, placed on the rectangle.
                const MediaTrack* overlay = track(buttons[b]->getOverlayID());
                ASSERT_NE(overlay, nullptr);
                ASSERT_TRUE(segment);
                // The highlight has to come from the same segment as the background it is drawn
                // over.
                EXPECT_EQ(segmentAt(sourceOffset(*overlay)), *segment);
                const SegmentHeader& h = back_.segments[*segment];
                // The overlay's track id names the stream, whose kind is asserted before its
                // entries are looked up.
                const int stream = chunkStreamNumber(utf16ToUtf8(overlay->getTrackID()));
                ASSERT_EQ(h.kind(static_cast<std::size_t>(stream)), StreamKind::Subtitle);
                // The end is exclusive, so start + 1 covers exactly one packet: the highlight at
                // entry 3 has start 3 and end 4.
                EXPECT_EQ(overlay->getEndFrame(), overlay->getStartFrame() + 1);
                // For this subtitle stream the start frame is an entry number. It is turned into
                // the position of the packet's data in the file, and the header is unpacked from
                // the authored bytes themselves.
                const auto at = h.chunkDataPosition(static_cast<std::size_t>(stream),
                                                    static_cast<std::size_t>(overlay->getStartFrame()));
                ASSERT_TRUE(at);
                const auto packet = unpackSubpictureHeader(std::span(file_.bytes).subspan(*at));
                ASSERT_TRUE(packet);
                EXPECT_EQ(packet->left, bd.rectangle->left);
                EXPECT_EQ(packet->top, bd.rectangle->top);
                // A highlight given as a PNG is compared by position only. One made from a colour
                // must fill the rectangle and carry that colour in entry 1.
                if (!bd.highlight->png) {
                    EXPECT_EQ(packet->width, bd.rectangle->width);
                    EXPECT_EQ(packet->height, bd.rectangle->height);
                    EXPECT_EQ(packet->colour(1).red, bd.highlight->colour.red);
                }

                // The actions, child for child.
                const auto* action = buttons[b]->findByIdAndTag(buttons[b]->getSelectAction(), u"Action");
                // The action node must exist exactly when the description lists actions; a button
                // with neither is done at this point.
                ASSERT_EQ(action != nullptr, !bd.actions.empty());
                if (!action) continue;
                ASSERT_EQ(action->getChildCount(), bd.actions.size());
                for (std::size_t a = 0; a < bd.actions.size(); ++a) {
                    const MenuNode* node = action->getChild(a);
                    const ActionDescription& ad = bd.actions[a];
                    switch (ad.kind) {
                    case ActionDescription::Kind::Play:
                        // The tag is asserted before the static_cast, which does no check of its
                        // own.
                        ASSERT_EQ(node->getTagName(), u"PlayAction");
                        EXPECT_EQ(static_cast<const PlayAction*>(node)->getMediaObjectID(), ids.at(ad.target));
                        break;
                    case ActionDescription::Kind::Menu:
                        ASSERT_EQ(node->getTagName(), u"MenuTransitionAction");
                        EXPECT_EQ(static_cast<const MenuTransitionAction*>(node)->getMenuID(), ids.at(ad.target));
                        break;
                    case ActionDescription::Kind::Audio: ASSERT_EQ(node->getTagName(), u"AudioSelectAction"); break;
                    default: break;
                    }
                }
            }
        }
    }
}

// Tracks are compared by position, in the order video, audio, subtitles. With 2 audio tracks and 1
// subtitle track there are 4 in all: the video at 0, the audio at 1 and 2, the subtitles at 3.
// Chapters repeat the same list, each track cut down to the chapter's section.
TEST_P(AuthoredSample, TitlesChaptersAndTracksAreAsDescribed) {
    const auto titles = childrenOf<Title>(*media_);
    ASSERT_EQ(titles.size(), d_.titles.size());
    for (std::size_t t = 0; t < titles.size(); ++t) {
        const TitleDescription& td = d_.titles[t];
        SCOPED_TRACE(td.id);
        EXPECT_EQ(names(titles[t]->getTranslationLookupID()), td.names);
        const auto tracks = childrenOf<MediaTrack>(*titles[t]);
        ASSERT_EQ(tracks.size(), 1 + td.audio.size() + td.subtitles.size());
        // The segment is found through the video track's source and must be the one at this
        // title's place, behind the two leading segments and the menu media.
        const std::size_t s = segmentAt(sourceOffset(*tracks[0]));
        EXPECT_EQ(s, 2 + d_.menuMedia.size() + t);
        const SegmentHeader& h = back_.segments[s];
        // Each track has a stream of its own in the segment, so the two counts agree.
        ASSERT_EQ(h.streamCount(), tracks.size());
        EXPECT_EQ(tracks[0]->getEndFrame(), static_cast<std::int32_t>(h.entryCount(0)));
        // Compares one audio or subtitle track with its description, on the tree side (language
        // and names) and on the stream side (kind and stream name). A failed ASSERT in here leaves
        // only the lambda, and the next track is still checked.
        auto checkTrack = [&](const MediaTrack& node, const TrackDescription& desc, StreamKind kind) {
            SCOPED_TRACE(desc.id);
            const int stream = chunkStreamNumber(utf16ToUtf8(node.getTrackID()));
            // Comes before the casts to size_t, which would turn a negative number into a huge
            // index.
            ASSERT_GE(stream, 0);
            EXPECT_EQ(h.kind(static_cast<std::size_t>(stream)), kind);
            EXPECT_EQ(h.name(static_cast<std::size_t>(stream)), trackStreamName(desc));
            const auto name = nameBytes(*h.name(static_cast<std::size_t>(stream)));
            // Besides being equal to the described text, the stream name has to yield a known
            // language and a known type when it is taken apart again. Which type table applies
            // depends on the kind of the stream.
            EXPECT_FALSE(languageName(name).empty());
            EXPECT_FALSE((kind == StreamKind::Audio ? audioTypeName(name) : subtitleTypeName(name)).empty());
            EXPECT_EQ(node.getLanguageCode(), w(desc.language));
            EXPECT_EQ(names(node.getTranslationLookupID()), desc.names);
        };
        for (std::size_t a = 0; a < td.audio.size(); ++a) checkTrack(*tracks[1 + a], td.audio[a], StreamKind::Audio);
        for (std::size_t i = 0; i < td.subtitles.size(); ++i)
            checkTrack(*tracks[1 + td.audio.size() + i], td.subtitles[i], StreamKind::Subtitle);
        const auto chapters = childrenOf<Chapter>(*titles[t]);
        for (std::size_t c = 0; c < chapters.size(); ++c) {
            EXPECT_EQ(names(chapters[c]->getTranslationLookupID()), td.chapters[c].names);
            const auto chapterTracks = childrenOf<MediaTrack>(*chapters[c]);
            ASSERT_EQ(chapterTracks.size(), tracks.size());
            // Each track of a chapter is the section of its stream from the chapter's frame to the next one's.
            const auto first = static_cast<std::int32_t>(td.chapters[c].frame);
            // The last chapter has no successor and runs to the title's end. Chapters at frames 0
            // and 300 of a 1000-frame title give the sections 0 to 300 and 300 to 1000.
            const auto end = c + 1 < chapters.size() ? static_cast<std::int32_t>(td.chapters[c + 1].frame)
                                                     : static_cast<std::int32_t>(h.entryCount(0));
            EXPECT_EQ(chapterTracks[0]->getStartFrame(), first);
            EXPECT_EQ(chapterTracks[0]->getEndFrame(), end);
            // The frame duration is in units of 100 nanoseconds, 10,000,000 to the second: 400,000
            // is 0.04 seconds, which puts frame 250 at 10 seconds.
            const double frameSeconds = static_cast<double>(h.averageFrameDuration()) / 10'000'000.0;
            for (std::size_t a = 0; a < td.audio.size(); ++a) {
                // Audio sections are given in seconds, not frames, and floating-point times are
                // compared to within a millisecond.
                EXPECT_NEAR(chapterTracks[1 + a]->getStartTime(), first * frameSeconds, 0.001);
                EXPECT_NEAR(chapterTracks[1 + a]->getEndTime(), end * frameSeconds, 0.001);
            }
            for (std::size_t i = 0; i < td.subtitles.size(); ++i) {
                const MediaTrack& section = *chapterTracks[1 + td.audio.size() + i];
                const auto frames =
                    h.index(static_cast<std::size_t>(chunkStreamNumber(utf16ToUtf8(section.getTrackID()))))
                        .frameNumbers();
                // Subtitle sections count packets, not video frames, so a bound is the number of
                // packets that start before that frame. With packets at frames 10, 50 and 120, a
                // chapter from 50 to 120 has the section 1 to 2: a packet on the bound belongs to
                // the chapter that starts there.
                const auto before = [&](std::int32_t frame) {
                    return static_cast<std::int32_t>(std::count_if(frames.begin(), frames.end(), [&](std::uint32_t f) {
                        return f < static_cast<std::uint32_t>(frame);
                    }));
                };
                EXPECT_EQ(section.getStartFrame(), before(first)) << "chapter " << c << " subtitle " << i;
                EXPECT_EQ(section.getEndFrame(), before(end)) << "chapter " << c << " subtitle " << i;
            }
        }
        // Without a default in the description, the first audio track is the default. It is
        // tracks[1], since the video takes index 0.
        if (!td.defaultAudio && !td.audio.empty()) {
            EXPECT_EQ(titles[t]->getDefaultAudioTrack(), tracks[1]->getTrackID());
        }
    }
}

// The checker's limit on a stream name is the parser's header window: the longest name it lets through
// is read back whole, one character more is a finding.
TEST(AuthoredStreamName, TheLongestTheCheckerAcceptsIsReadWhole) {
    // Builds a small description with one title and one audio track, in which only the length of
    // the audio title varies. All media are generated, so no file is needed and the directory
    // passed along can be empty.
    auto describe = [](std::size_t titleLength) {
        Json d;
        d["languages"] = Json::array(
            {{{"code", "en"},
              {"starting_menu", "m"},
              {"menus",
               Json::array({{{"id", "m"}, {"type", "title"}, {"end_actions", Json::array({{{"play", "t"}}})}}})}}});
        // MPEG audio: a format of 18 + 12 bytes; the name adds " - en;02" and its NUL.
        d["titles"] = Json::array({{{"id", "t"},
                                    {"names", {{"en", "T"}}},
                                    {"video", {{"generate", "video"}, {"frames", 10}}},
                                    {"audio", Json::array({{{"id", "a"},
                                                            {"title", std::string(titleLength, 'n')},
                                                            {"language", "en"},
                                                            {"type", "02"},
                                                            {"names", {{"en", "A"}}},
                                                            {"source", {{"generate", "mpeg"}}}}})}}});
        return d.dump();
    };
    // Of the amounts taken off, 30 is the audio format (18 + 12), 1 the closing NUL and 8 the
    // length of " - en;02". What is left is the room for the title itself.
    constexpr std::size_t kLongest = SegmentHeader::kWindowSize - 92 - 30 - 1 - 8;
    const std::vector<Finding> tooLong = checkDescriptionText(describe(kLongest + 1), "");
    // Exactly one finding, at the title, shows that the length is the only thing wrong with the
    // description.
    ASSERT_EQ(tooLong.size(), 1u);
    EXPECT_EQ(tooLong[0].place, "description.titles[0].audio[0].title");

    ParsedDescription parsed = parseDescription(describe(kLongest), "");
    ASSERT_TRUE(parsed.findings.empty());
    ASSERT_EQ(checkDescription(parsed.description), std::vector<Finding>{});
    const AuthoredFile file = authorFile(parsed.description);
    MemoryReader reader(file.bytes);
    SegmentHeader header;
    // The only title is authored last, so its segment is the last one, and stream 1 in it is the
    // audio track behind the video.
    ASSERT_EQ(header.parse(file.segments.back().layout.start, reader), kS_OK);
    EXPECT_EQ(header.name(1), std::string(kLongest, 'n') + " - en;02");
}

#ifdef VEXO_TOOL
// Runs a shell command and returns all it wrote to standard output; the exit status is dropped.
// When the pipe closes on return, pclose waits for the command to end, so a file the command wrote
// is complete by then. The result is empty when the command cannot be started.
std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
    return out;
}

// Runs the tool as a user would: it authors the sample into a temporary file, then describes that
// file with info and packets, and the output is compared with the description. The process id in
// the name keeps test processes that run at the same time apart.
TEST_P(AuthoredSample, TheToolReportsWhatTheDescriptionSays) {
    const auto path = std::filesystem::temp_directory_path() / ("vexo-sample-" + std::to_string(::getpid()) + ".avi");
    // Nothing but the one-line summary of what was written.
    const std::string said =
        run(std::string(VEXO_TOOL) + " author " + sample(GetParam()) + " -o " + path.string() + " 2>&1");
    // The size must be that of the file on disk. The part behind the last ": " is copied from the
    // output itself, so only the text before it is really compared. As standard error is folded
    // in, a stray warning in front of the summary breaks the match.
    EXPECT_EQ(said, "vexo: " + path.string() + ": " + std::to_string(std::filesystem::file_size(path)) +
                        " bytes written: " + said.substr(said.rfind(": ") + 2));
    // The first line break has to be the last character, so the output is a single line.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    const Json info = Json::parse(run(std::string(VEXO_TOOL) + " info --json " + path.string()));
    const std::string listing = run(std::string(VEXO_TOOL) + " packets " + path.string());
    // Removed before the assertions that can end the test early, so that no file is left behind.
    // All that follows works on the two captured outputs.
    std::filesystem::remove(path);

    ASSERT_EQ(info["segments"].size(), 2 + d_.menuMedia.size() + d_.titles.size());
    // The menu list stands in the second of the two leading segments.
    EXPECT_TRUE(info["segments"][1]["has_menu_list"].get<bool>());
    for (std::size_t t = 0; t < d_.titles.size(); ++t) {
        const TitleDescription& td = d_.titles[t];
        const Json& streams = info["segments"][2 + d_.menuMedia.size() + t]["streams"];
        ASSERT_EQ(streams.size(), 1 + td.audio.size() + td.subtitles.size());
        EXPECT_EQ(streams[0]["kind"], "video");
        for (std::size_t a = 0; a < td.audio.size(); ++a) {
            EXPECT_EQ(streams[1 + a]["kind"], "audio");
            EXPECT_EQ(streams[1 + a]["name"], trackStreamName(td.audio[a]));
            // The code is put behind a dash, as it stands in a stream name like "x - en;02", so
            // that languageName can find it.
            EXPECT_EQ(streams[1 + a]["language"], utf16ToUtf8(languageName(nameBytes("-" + td.audio[a].language))));
        }
        for (std::size_t i = 0; i < td.subtitles.size(); ++i) {
            const Json& s = streams[1 + td.audio.size() + i];
            EXPECT_EQ(s["kind"], "subtitle");
            EXPECT_EQ(s["name"], trackStreamName(td.subtitles[i]));
            // Only generated subtitles list their events in the description; for a track from
            // another source there are no times to compare with.
            const auto* events = std::get_if<GeneratedSubtitles>(&td.subtitles[i].source.how);
            if (!events) continue;
            EXPECT_EQ(s["entries"], events->events.size());
            // Each packet's display times, as the listing gives them.
            std::istringstream lines(listing);
            std::vector<std::pair<std::int64_t, std::int64_t>> times;
            // Goes through the whole listing again for each subtitle track and keeps the lines of
            // that segment and stream, in order.
            for (std::string line; std::getline(lines, line);) {
                std::istringstream f(line);
                std::string segment, stream, kind, entry, position, length, key, frame, start, end;
                // White space separates the columns, and a line with fewer of them leaves the rest
                // empty. Only lines whose first two columns match reach std::stoll, which throws
                // on an empty text.
                f >> segment >> stream >> kind >> entry >> position >> length >> key >> frame >> start >> end;
                if (segment == std::to_string(2 + d_.menuMedia.size() + t) &&
                    stream == std::to_string(1 + td.audio.size() + i))
                    times.emplace_back(std::stoll(start), std::stoll(end));
            }
            // One line for each event, asserted before the two lists are compared index by index.
            ASSERT_EQ(times.size(), events->events.size());
            for (std::size_t e = 0; e < times.size(); ++e) {
                EXPECT_EQ(times[e].first, secondsToUnits(events->events[e].start));
                EXPECT_EQ(times[e].second, secondsToUnits(events->events[e].end));
            }
        }
    }
}

// An id with a line break in it is still one line of the listing.
TEST(AuthorCheck, EachFindingIsOneLine) {
    const auto path = std::filesystem::temp_directory_path() / ("vexo-check-" + std::to_string(::getpid()) + ".json");
    {
        // Starts from a good sample and spoils one thing, the target of the first button's action,
        // so that the check has a single finding to report.
        Json d = Json::parse(std::ifstream(sample("demo.json")));
        d["languages"][0]["menus"][0]["buttons"][0]["actions"] = Json::array({{{"play", "two\nlines"}}});
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // the tool opens it.
        std::ofstream(path) << d.dump();
    }
    std::string out;
    int status = -1;
    {
        // Does not go through run(), because the exit status is needed here.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(
            popen((std::string(VEXO_TOOL) + " author --check " + path.string()).c_str(), "r"), pclose);
        ASSERT_TRUE(pipe);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
        // release() gives up the pipe before pclose takes it; otherwise the deleter would close it
        // a second time at the end of the block.
        status = pclose(pipe.release());
    }
    std::filesystem::remove(path);
    // pclose returns a wait status, from which the exit code has to be taken out. A description
    // with findings ends the tool with 1.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    // The tool has to print the line break as a backslash and the letter n, which the doubled
    // backslash in this literal stands for.
    EXPECT_NE(out.find("\"two\\nlines\" names no title or chapter"), std::string::npos) << out;
}

// The tree `vexo menu --json` prints is the tree the file was written from, node for node.
void compareTree(const Json& printed, const MenuNode& node, const std::string& path) {
    // The path holds child positions from the root, and a failure shows it: "/0/2" is the third
    // child of the root's first child.
    SCOPED_TRACE(path);
    // A wrong tag ends the comparison of this node and all below it, since the two sides are then
    // no longer the same kind of node.
    ASSERT_EQ(printed.value("tag", ""), utf16ToUtf8(node.getTagName()));
    // Here and below, a key the output leaves out counts as its default, so it passes only if the
    // node's own value is 0 or empty.
    EXPECT_EQ(printed.value("objectID", 0), node.getObjectID());
    // Each kind in this chain has some of its own fields compared. A node of another kind is
    // compared by tag, object id and children alone.
    if (auto* b = dynamic_cast<const ButtonMenu*>(&node)) {
        EXPECT_EQ(printed.value("Text", ""), utf16ToUtf8(b->getText()));
        EXPECT_EQ(printed.value("OverlayID", 0), b->getOverlayID());
        EXPECT_EQ(printed.value("UpAction", 0), b->getUpAction());
        EXPECT_EQ(printed.value("downAction", 0), b->getDownAction());
    } else if (auto* m = dynamic_cast<const VexoMediaMenu*>(&node)) {
        EXPECT_EQ(printed.value("menuName", ""), utf16ToUtf8(m->getMenuName()));
        EXPECT_EQ(printed.value("backgroundVideoID", 0), m->getBackgroundVideoID());
    } else if (auto* t = dynamic_cast<const MediaTrack*>(&node)) {
        EXPECT_EQ(printed.value("trackID", ""), utf16ToUtf8(t->getTrackID()));
        EXPECT_EQ(printed.value("startFrame", 0), t->getStartFrame());
        EXPECT_EQ(printed.value("endFrame", 0), t->getEndFrame());
    } else if (auto* src = dynamic_cast<const MediaSource*>(&node)) {
        // value() returns the type of its default, so the 64-bit zero is needed: with a plain 0 an
        // offset beyond the range of int would be cut.
        EXPECT_EQ(printed.value("fileOffset", std::int64_t{0}), src->getFileOffset());
    } else if (auto* tr = dynamic_cast<const Translation*>(&node)) {
        EXPECT_EQ(printed.value("text", ""), utf16ToUtf8(tr->getText()));
    }
    // A node printed without a children key is taken as a leaf, which must then have no children
    // in the tree either.
    const Json children = printed.value("children", Json::array());
    // Equal counts are asserted before the recursion, as both sides are walked with one index.
    ASSERT_EQ(children.size(), node.getChildCount());
    for (std::size_t i = 0; i < children.size(); ++i)
        compareTree(children[i], *node.getChild(i), path + "/" + std::to_string(i));
}

TEST_P(AuthoredSample, TheMenuCommandPrintsTheTreeAsWritten) {
    const auto path = std::filesystem::temp_directory_path() / ("vexo-menu-" + std::to_string(::getpid()) + ".avi");
    {
        // The block ends the stream's life, which flushes and closes the file before the tool
        // reads it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file_.bytes.data()), static_cast<std::streamsize>(file_.bytes.size()));
    }
    // Standard error is thrown away here, so that only the JSON reaches the parser.
    const std::string printed = run(std::string(VEXO_TOOL) + " menu --json " + path.string() + " 2>/dev/null");
    std::filesystem::remove(path);
    ASSERT_FALSE(printed.empty()) << "vexo menu --json printed nothing";
    // Compares with the tree the file was authored from, not with back_.menu, so the whole way
    // through the file and the tool is covered.
    compareTree(Json::parse(printed), *file_.menu, "");
}
#endif

// Runs every TEST_P above once for each sample. A test name may hold only letters, digits and
// underscores, so the paths, with their dots and slash, cannot serve as names. Names must also be
// unique: any path without "large" becomes "Demo", so a further sample needs a case of its own
// here.
INSTANTIATE_TEST_SUITE_P(Samples, AuthoredSample, testing::Values("demo.json", "large/large.json"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).find("large") != std::string::npos ? std::string("Large")
                                                                                               : std::string("Demo");
                         });

}  // namespace
}  // namespace vexo
