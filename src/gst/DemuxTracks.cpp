// vexodemux's tracks: the stream collection and the contents it announces, and the track choices of
// the application (stream selection, the track keys) carried out on the streaming thread, by the
// filter's track rules.
#include "container/Records.h"
#include "gst/ClockTime.h"
#include "menu/MenuNodes.h"
#include "menu/MenuTags.h"
#include "gst/FormatBlocks.h"
#include "gst/VexoDemux.h"
#include "support/MediaTime.h"
#include "support/Utf.h"

GST_DEBUG_CATEGORY_EXTERN(vexo_demux_debug);
#define GST_CAT_DEFAULT vexo_demux_debug

namespace vexo::gst {

// Rebuilds tracks_ and collection_ together: postSelectedStreams looks up stream i of the
// collection as tracks_.at(i), so the two must come from the same list and keep the same order.
void VexoDemux::postTrackList() {
    tracks_ = tracksOf(*controller_);
    // The element holds one reference of its own to collection_, which the messages do not take
    // over, so the old one is dropped before the pointer is replaced.
    if (collection_) gst_object_unref(collection_);
    collection_ = collectionOf(tracks_, streamPrefix_);
    gst_element_post_message(element_, gst_message_new_stream_collection(GST_OBJECT(element_), collection_));
    // The message keeps its own reference to the contents, so the one currentToc handed over is
    // released here. FALSE announces them as new, not as an update.
    if (GstToc* toc = currentToc()) {
        gst_element_post_message(element_, gst_message_new_toc(GST_OBJECT(element_), toc, FALSE));
        gst_toc_unref(toc);
    }
    // The pads are only marked here, and nothing is pushed downstream. The contents are owed on
    // the video pad alone, under the same menu condition by which currentToc gives a result.
    for (OutputPad& pad : pads_) {
        pad.collectionOwed = true;
        pad.tocOwed = pad.kind == StreamKind::Video && controller_->hasMenu();
    }
    postSelectedStreams();
}

// Builds one edition entry per title and nests chapters under the playing title only. The caller
// owns the result and must unref it; without a menu it is null.
GstToc* VexoDemux::currentToc() {
    if (!controller_->hasMenu()) return nullptr;
    const MenuDriver& driver = controller_->driver();
    // Each name buffer is one unit longer than the room passed to the driver and starts zeroed, so
    // a name of 255 units still ends in a zero.
    constexpr std::int32_t kNameRoom = 255;
    // The entry takes ownership of the tag list, so it is not unreferenced here. An empty name
    // leaves the entry without tags.
    auto tagged = [](GstTocEntry* entry, const char16_t* name) {
        const std::string text = utf16ToUtf8(name);
        if (text.empty()) return;
        GstTagList* tags = gst_tag_list_new(GST_TAG_TITLE, text.c_str(), nullptr);
        gst_toc_entry_set_tags(entry, tags);
    };
    GstToc* toc = gst_toc_new(GST_TOC_SCOPE_GLOBAL);
    const std::int32_t playing = driver.currentTitleNumber();
    const SegmentHeader* segment = controller_->currentSegment();
    // The 0 used without a segment never reaches a chapter's times, because playingChapterSpans
    // then returns an empty list.
    const std::int64_t frameDuration = segment ? segment->averageFrameDuration() : 0;
    for (std::int32_t n = 1; n <= driver.titleCount(); ++n) {
        GstTocEntry* title = gst_toc_entry_new(GST_TOC_ENTRY_TYPE_EDITION, ("title-" + std::to_string(n)).c_str());
        char16_t name[kNameRoom + 1] = {};
        if (driver.titleName(n, name, kNameRoom)) tagged(title, name);
        // The chapters are known for the playing title, in its stream time.
        if (n == playing) {
            const std::vector<std::optional<ChapterSpan>> spans = playingChapterSpans();
            for (std::int32_t c = 1; c <= driver.chapterCount(); ++c) {
                GstTocEntry* chapter =
                    gst_toc_entry_new(GST_TOC_ENTRY_TYPE_CHAPTER, ("chapter-" + std::to_string(c)).c_str());
                char16_t chapterName[kNameRoom + 1] = {};
                if (driver.chapterName(c, chapterName, kNameRoom)) tagged(chapter, chapterName);
                // Chapters count from 1 and spans from 0, so chapter 3 reads spans[2]. The list
                // can be shorter than the chapter count, and a chapter with no span is still
                // listed, just without times.
                if (static_cast<std::size_t>(c) <= spans.size())
                    if (const std::optional<ChapterSpan>& span = spans[static_cast<std::size_t>(c) - 1])
                        gst_toc_entry_set_start_stop_times(
                            chapter, static_cast<gint64>(toClockTime(framesToUnits(span->startFrame, frameDuration))),
                            static_cast<gint64>(toClockTime(framesToUnits(span->stopFrame, frameDuration))));
                // The title takes ownership of the chapter, as the contents take the title below;
                // neither is freed here.
                gst_toc_entry_append_sub_entry(title, chapter);
            }
        }
        gst_toc_append_entry(toc, title);
    }
    return toc;
}

// Finds the frames each chapter of the playing title covers, with chapter c at index c - 1. The
// chapter numbers become ids, the ids become marks in the menu model, and the marks become spans
// with the help of the video stream's entry count. Empty without a segment or a valid video
// stream.
std::vector<std::optional<ChapterSpan>> VexoDemux::playingChapterSpans() {
    const MenuDriver& driver = controller_->driver();
    const SegmentHeader* segment = controller_->currentSegment();
    const std::uint32_t video = controller_->cursors().videoStream();
    if (!segment || video >= segment->streamCount()) return {};
    // The ids and the title id are fetched before withModel, since its callback runs under the
    // driver's lock and cannot ask for them.
    std::vector<std::int32_t> ids;
    for (std::int32_t c = 1; c <= driver.chapterCount(); ++c) ids.push_back(driver.chapterIdByNumber(c));
    const std::int32_t titleId = driver.currentTitleId();
    // The driver's lock is held while the model is read: no driver call in here.
    const std::vector<std::optional<ChapterMark>> marks = driver.withModel([&](const VexoMediaManager* model) {
        const MenuNode* title =
            model ? static_cast<const MenuNode*>(model)->findByIdAndTag(titleId, tags::Title) : nullptr;
        return title ? chapterMarks(*title, ids) : std::vector<std::optional<ChapterMark>>{};
    });
    return chapterSpans(marks, static_cast<std::int64_t>(segment->entryCount(video)));
}

// Reports what plays now, read from the cursors and the pads' off flags rather than from what was
// asked for. Before the first collection there is nothing to refer to, so nothing is posted.
void VexoDemux::postSelectedStreams() {
    if (!collection_) return;
    GstMessage* message = gst_message_new_streams_selected(GST_OBJECT(element_), collection_);
    const StreamCursors& cursors = controller_->cursors();
    const OutputPad* audio = padOfKind(StreamKind::Audio);
    const OutputPad* subtitle = padOfKind(StreamKind::Subtitle);
    for (guint i = 0; i < gst_stream_collection_get_size(collection_); ++i) {
        const Track& t = tracks_.at(i);
        const bool selected =
            t.kind == StreamKind::Video ||
            (t.kind == StreamKind::Audio && audio && !audio->off && t.number == cursors.audioTrackNumber()) ||
            (t.kind == StreamKind::Subtitle && subtitle && !subtitle->off && t.number == cursors.subtitleTrackNumber());
        // The collection lends the stream and the message adds its own reference, so there is
        // nothing to release. Posting then gives the message itself away.
        if (selected) gst_message_streams_selected_add(message, gst_stream_collection_get_stream(collection_, i));
    }
    gst_element_post_message(element_, message);
}

// Works out the choice a key leads to without carrying it out; applyTrackChoice does that. Tracks
// count from 1, and 0 means off.
TrackChoice VexoDemux::nextChoice(TrackKey key) {
    const StreamCursors& cursors = controller_->cursors();
    const OutputPad* audio = padOfKind(StreamKind::Audio);
    const OutputPad* subtitle = padOfKind(StreamKind::Subtitle);
    TrackChoice choice;
    choice.audio = audio && !audio->off ? cursors.audioTrackNumber() : 0;
    choice.subtitle = subtitle && !subtitle->off ? cursors.subtitleTrackNumber() : 0;
    // Audio cycles without an off step: with three tracks 1, 2, 3 go to 2, 3, 1, and 0 (off) goes
    // to 1. The count check also keeps the remainder from dividing by zero.
    if (key == TrackKey::NextAudio && controller_->audioCount() > 0)
        choice.audio = choice.audio % controller_->audioCount() + 1;
    // Subtitles pass through off: with two tracks 0, 1, 2 go to 1, 2, 0. With no tracks the choice
    // stays 0.
    if (key == TrackKey::NextSubtitle)
        choice.subtitle = choice.subtitle >= controller_->subtitleCount() ? 0 : choice.subtitle + 1;
    return choice;
}

void VexoDemux::applyTrackChoice(const TrackChoice& choice) {
    // A menu plays the tracks its play list names.
    if (controller_->isMenuSegment()) return;
    if (choice.audio == 0)
        setKindOff(StreamKind::Audio, true);
    else
        switchAudio(choice.audio);
    if (choice.subtitle == 0)
        setKindOff(StreamKind::Subtitle, true);
    else
        switchSubtitle(choice.subtitle);
    // Posted after both kinds are handled, even when a switch was refused, so the application
    // learns the selection that really holds.
    postSelectedStreams();
}

// Checks come first: until selectAudioTrack succeeds, neither the cursors nor the pad have
// changed, so an early return leaves the current track playing.
void VexoDemux::switchAudio(std::int32_t track) {
    StreamCursors& cursors = controller_->cursors();
    OutputPad* pad = padOfKind(StreamKind::Audio);
    std::span<const std::byte> oldBlock, newBlock;
    std::optional<WaveFormatEx> old;
    // When the current format cannot be read, old stays empty and the codec comparison below is
    // skipped.
    if (cursors.streamKind(cursors.audioStream()) == StreamKind::Audio &&
        cursors.streamFormat(cursors.audioStream(), oldBlock) == kS_OK)
        old = readRecord<WaveFormatEx>(oldBlock);
    if (cursors.audioTrackFormat(track, newBlock) != kS_OK) return;
    const std::optional<WaveFormatEx> format = readRecord<WaveFormatEx>(newBlock);
    if (!format || !pad) return;
    // Another codec needs other decoders, which a running pipeline does not plug in: as the filter with
    // its restarts on, the switch is refused.
    if (old && old->formatTag != format->formatTag) {
        GST_INFO_OBJECT(element_, "audio track %d has another codec: not switched", track);
        return;
    }
    // Must be taken before selectAudioTrack, which changes the number it compares. A track whose
    // pad is off does not count as the same, so choosing it again turns it back on.
    const bool same = cursors.audioTrackNumber() == track && !pad->off;
    if (!cursors.selectAudioTrack(track)) return;
    if (!same) {
        (void)cursors.realign();
        pad->off = false;
        pad->finished = false;
        // The counter is set anew only on a move into this block alignment; an unreadable old
        // format counts as a different one.
        const bool wasOneFrame = old && old->blockAlign == kMpegFrameBlockAlign;
        if (!wasOneFrame && format->blockAlign == kMpegFrameBlockAlign) {
            // Audio timing continues at the video's position.
            const std::int64_t block = audioBlockDuration(format->blockAlign, format->samplesPerSec);
            const OutputPad* video = padOfKind(StreamKind::Video);
            const std::int64_t videoTime = video ? video->lastSampleTime : 0;
            pad->blockDuration = block;
            // The counter is the number of whole blocks up to the video's time: with blocks of
            // 240000 units and video at 100000000, it becomes 416. A zero duration leaves the
            // counter alone.
            if (block > 0) position_.audioSampleCounter = static_cast<std::uint32_t>(videoTime / block);
            pad->lastSampleTime = videoTime;
        }
        pad->typeChanged = true;
    }
    // The menu is told even when the track was already playing. The cursors go by track number,
    // the driver by id, hence the conversion.
    if (controller_->hasMenu()) {
        MenuDriver& driver = controller_->driver();
        (void)driver.setAudioTrackById(driver.audioTrackIdByNumber(track));
    }
}

// Follows the steps of switchAudio, but with no codec comparison and no timing to carry over.
// Without a subtitle pad it returns before the cursors move.
void VexoDemux::switchSubtitle(std::int32_t track) {
    StreamCursors& cursors = controller_->cursors();
    OutputPad* pad = padOfKind(StreamKind::Subtitle);
    if (!pad) return;
    // Taken before the cursors change, for the same reason as in switchAudio.
    const bool same = cursors.subtitleTrackNumber() == track && !pad->off;
    if (!cursors.selectSubtitleTrack(track)) return;
    if (!same) {
        (void)cursors.realign();
        pad->typeChanged = true;
        setKindOff(StreamKind::Subtitle, false);
    }
    if (controller_->hasMenu()) {
        MenuDriver& driver = controller_->driver();
        (void)driver.setSubtitleTrackById(driver.subtitleTrackIdByNumber(track));
    }
}

}  // namespace vexo::gst
