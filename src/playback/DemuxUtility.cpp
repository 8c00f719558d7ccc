#include "playback/DemuxUtility.h"

#include <algorithm>
#include <limits>

#include "container/MenuList.h"
#include "container/Trace.h"
#include "support/MediaTime.h"

namespace vexo {

namespace {

using Lock = std::lock_guard<std::mutex>;

constexpr std::int32_t kNothingToDo = toInt(NavResult::NothingToDo);
constexpr std::int32_t kMenuFailed = toInt(NavResult::MenuFailed);

std::int32_t categoryOf(MenuEventId event) {
    switch (event) {
    case MenuEventId::Return:
    case MenuEventId::MenuFinished:
    case MenuEventId::LeftClick:
    case MenuEventId::SeekChapter:
    case MenuEventId::SeekMenu: return 1;
    case MenuEventId::MouseMove: return 2;
    default: return 0;
    }
}

// Category 2 records (pointer moves) are coalesced: one is dropped while anything is queued.
constexpr std::int32_t kCoalesced = 2;

std::int32_t entryCountOf(const SegmentHeader& segment, std::size_t stream) {
    return static_cast<std::int32_t>(
        std::min<std::size_t>(segment.entryCount(stream), std::numeric_limits<std::int32_t>::max()));
}

// The driver's stream numbers are -1 for none, which is no stream of any segment.
std::uint32_t streamNumber(std::int32_t stream) {
    return stream < 0 ? StreamCursor::kNoStream : static_cast<std::uint32_t>(stream);
}

}  // namespace

// What a play list switch did, for the follow-ups of Dispatch.
struct DemuxUtility::Impl {
    struct Applied {
        bool done = false;  // the play list was switched to
        bool video = false;
        bool moved = false;  // playback moved to another segment
    };

    // Makes the segment at position current, parsing it on first use; false (and nothing changed) when
    // no segment parses there.
    static bool findOrParseSegment(DemuxUtility& self, std::int64_t position) {
        if (position < 0 || self.reader_ == nullptr) return false;
        const auto start = static_cast<std::uint64_t>(position);
        const SegmentHeader* found = nullptr;
        {
            Lock guard(self.segmentsLock_);
            for (const auto& segment : self.segments_) {
                if (segment->segmentStart() == start) {
                    found = segment.get();
                    break;
                }
            }
        }
        if (found == nullptr) {
            // Parsed outside the lock: the lock only guards the list.
            auto segment = std::make_unique<SegmentHeader>(start);
            if (segment->parse(start, *self.reader_) != kS_OK) {
                const auto& error = segment->error();
                trace("segment at %llu refused: %s\n", static_cast<unsigned long long>(start),
                      error ? error->reason.c_str() : "it does not parse");
                return false;
            }
            found = segment.get();
            Lock guard(self.segmentsLock_);
            self.segments_.push_back(std::move(segment));
        }
        makeCurrent(self, found);
        return true;
    }

    static void makeCurrent(DemuxUtility& self, const SegmentHeader* segment) {
        {
            Lock guard(self.segmentsLock_);
            self.current_ = segment;
        }
        self.cursors_.setSegment(segment);
    }

    static bool hasPlayList(const MenuDriver& driver) {
        const PlayListSlot list = driver.playList();
        return list.has_value() && !list->empty();
    }

    static Applied apply(DemuxUtility& self) {
        Applied applied;
        PlaybackHost& host = self.host_;
        MenuDriver& driver = self.driver_;
        if (!host.menuMode() || self.lastResult_.load(std::memory_order_relaxed) == kNothingToDo) return applied;
        // After a failed event the driver holds no list, and its segment position 0 would name the first
        // segment: nothing is switched.
        if (!hasPlayList(driver)) return applied;
        if (!findOrParseSegment(self, driver.segmentPosition())) {
            self.lastResult_.store(kMenuFailed, std::memory_order_relaxed);
            return applied;
        }
        const SegmentHeader& segment = *self.currentSegment();
        const bool restart = host.restartOnTitleChange();
        // Something was played before: its subpicture may still be on screen.
        const bool played = self.loadedSegmentStart_ != -1;
        applied.done = true;

        applied.video = driver.hasVideo();
        if (applied.video) {
            if (!restart) host.markMediaTypeChanged();
            StreamCursor video{streamNumber(driver.videoStream()), driver.videoStartFrame(), driver.videoStartFrame(),
                               driver.videoEndFrame()};
            // A title plays to the end of its segment.
            if (!segment.isMenuSegment()) video.end = entryCountOf(segment, 0);
            if (video.end < video.start) video.end = StreamCursor::kNoEnd;
            self.cursors_.setCursor(StreamKind::Video, video);

            const auto start = static_cast<std::int64_t>(segment.segmentStart());
            if (self.loadedSegmentStart_ != -1 && self.loadedSegmentStart_ != start) {
                applied.moved = true;
                host.setTitleChanged();
                host.setControllerSeek();
                host.markMediaTypeChanged();
                if (restart) {
                    self.setDeliveryEnabled(false);
                    self.post(MenuEventId::RestartGraph, 0, 0);
                } else {
                    host.resetTiming();
                }
            }
            const std::int64_t frameDuration = segment.averageFrameDuration();
            host.setTiming(frameDuration, framesToUnits(entryCountOf(segment, 0), frameDuration));
            self.loadedSegmentStart_ = start;
            // After the timing: the list tells the controller the new title's duration.
            if (applied.moved) {
                host.publishTrackList();
                host.overlayClear();
            }
        }

        if (driver.hasAudio()) {
            self.cursors_.setCursor(StreamKind::Audio, {streamNumber(driver.audioStream()), driver.audioStartFrame(),
                                                        driver.audioStartFrame(), driver.audioEndFrame()});
            host.audioOn();
        } else if (driver.playKind() != PlayKind::InPlace) {
            host.audioOff();
        }
        // In a menu the subtitle item is the current button's highlight.
        if (driver.hasSubtitle()) {
            self.cursors_.setCursor(StreamKind::Subtitle,
                                    {streamNumber(driver.subtitleStream()), driver.subtitleStartFrame(),
                                     driver.subtitleStartFrame(), driver.subtitleEndFrame()});
            host.overlayClear();
            host.subtitleOn();
        } else {
            host.overlayClear();
            host.subtitleOff();
        }
        // A menu's highlight must not stay on screen through a title, nor in a menu that shows none.
        if (played &&
            ((applied.moved && !segment.isMenuSegment()) || (segment.isMenuSegment() && !driver.hasSubtitle())))
            host.clearSubpicture();
        self.cursors_.align(driver.hasAudio(), driver.hasSubtitle());
        host.notifyCurrentTracks();
        return applied;
    }

    // Loads the menu chunk of the list at listPosition; the segment position its starting menu plays.
    static std::optional<std::int64_t> loadMenu(DemuxUtility& self, SyncReader& reader, std::uint64_t listPosition) {
        std::uint64_t total = 0;
        if (failed(reader.length(total))) return std::nullopt;
        self.fileLength_.store(total, std::memory_order_relaxed);
        // The chunk's size is checked against the file (in 64 bits) before it is allocated.
        std::vector<std::byte> chunk;
        if (readMenuChunk(reader, listPosition, chunk) != kS_OK) return std::nullopt;
        if (self.driver_.loadMenu(chunk, "") != NavResult::Done) return std::nullopt;
        return self.driver_.segmentPosition();
    }

    static DispatchOutcome followUp(DemuxUtility& self, MenuEventId event, bool navigated) {
        MenuDriver& driver = self.driver_;
        if (self.lastResult_.load(std::memory_order_relaxed) == kNothingToDo) return DispatchOutcome::Nothing;
        if (!hasPlayList(driver)) return DispatchOutcome::Nothing;
        const PlayKind kind = driver.playKind();
        switch (kind) {
        case PlayKind::InPlace: {
            const Applied applied = apply(self);
            if (!applied.done) return DispatchOutcome::Nothing;
            if (applied.moved) return reposition(self);
            // A select that moved the highlight or changed the menu within the segment: flushed when the
            // video changed, so that the new menu's picture shows at once.
            const bool select = event == MenuEventId::Return || event == MenuEventId::LeftClick;
            if (select && navigated && applied.video) return DispatchOutcome::Flush;
            return DispatchOutcome::Nothing;
        }
        case PlayKind::Title:
        case PlayKind::Menu: {
            const Applied applied = apply(self);
            if (!applied.done) return DispatchOutcome::Nothing;
            // A title start and a move to another segment reposition whatever the event was, so that the
            // restarted times come with a flush and a new segment downstream.
            if (kind == PlayKind::Title || applied.moved) return reposition(self);
            return DispatchOutcome::Reposition;
        }
        case PlayKind::SameMenu:
            // The menu's sections start over. Without a seek (its end was reached) the loop is seamless:
            // the times run on, and the streams that ended before the video are read again.
            self.cursors_.rewindAndAlign();
            self.host_.clearFinished();
            return DispatchOutcome::Reposition;
        case PlayKind::Resume: {
            // The title's play list, started at the key frame at or before where the title was left for
            // a menu; a title never left starts where its list does.
            resumeAtKeyFrame(self);
            const Applied applied = apply(self);
            if (!applied.done) return DispatchOutcome::Nothing;
            return reposition(self);
        }
        }
        return DispatchOutcome::Nothing;
    }

    // The title that plays now, or none in a menu.
    static std::optional<std::int32_t> playingTitle(const DemuxUtility& self) {
        const MenuDriver& driver = self.driver_;
        if (self.isMenuSegment() || driver.navigationState() != NavigationState::TitlePlaying) return std::nullopt;
        const std::int32_t id = driver.currentTitleId();
        if (id < 0) return std::nullopt;
        return id;
    }

    static void resumeAtKeyFrame(DemuxUtility& self) {
        MenuDriver& driver = self.driver_;
        const std::optional<std::int32_t> left = driver.titlePosition(driver.currentTitleId());
        if (!left || driver.videoStream() < 0) return;
        const SegmentHeader* segment = nullptr;
        {
            Lock guard(self.segmentsLock_);
            for (const auto& s : self.segments_)
                if (static_cast<std::int64_t>(s->segmentStart()) == driver.segmentPosition()) segment = s.get();
        }
        // The title was played, so its segment was parsed then.
        if (segment == nullptr) return;
        const auto stream = static_cast<std::size_t>(driver.videoStream());
        if (stream >= segment->streamCount()) return;
        const StreamIndex& index = segment->index(stream);
        const std::int32_t count = entryCountOf(*segment, stream);
        if (count == 0) return;
        const std::int32_t first = std::max(driver.videoStartFrame(), 0);
        std::int32_t frame = std::min<std::int32_t>(*left, count - 1);
        while (frame > first && !index.isKey(static_cast<std::size_t>(frame))) --frame;
        if (frame > first) driver.setVideoStartFrame(frame);
    }

    static DispatchOutcome reposition(DemuxUtility& self) {
        self.host_.setSeekPending(true);
        return DispatchOutcome::Reposition;
    }

    // The navigation call of an event; none for an event without one. Sets the last navigation result.
    static std::optional<NavResult> navigate(DemuxUtility& self, MenuEventId event, std::int32_t a, std::int32_t b) {
        MenuDriver& d = self.driver_;
        switch (event) {
        case MenuEventId::LeftArrow: return d.left();
        case MenuEventId::RightArrow: return d.right();
        case MenuEventId::UpArrow: return d.up();
        case MenuEventId::DownArrow: return d.down();
        case MenuEventId::Return: return d.select();
        case MenuEventId::MenuFinished: return d.menuEnded();
        case MenuEventId::RootMenu: return d.rootMenu();
        case MenuEventId::MouseMove: return d.pointerMove(a, b);
        case MenuEventId::LeftClick: return d.pointerClick(a, b);
        case MenuEventId::SeekChapter: return d.seekChapter(a);
        case MenuEventId::TitleMenu: return d.titleMenu();
        case MenuEventId::Title: return d.seekTitle(a);
        default: return std::nullopt;
        }
    }

    static bool onlyInMenuSegment(MenuEventId event) {
        switch (event) {
        // Only a menu segment's end posts it: one that arrives once a title plays was posted by the menu
        // just before the title started, and performing the menu's end action then would leave the title.
        case MenuEventId::MenuFinished:
        case MenuEventId::LeftArrow:
        case MenuEventId::RightArrow:
        case MenuEventId::UpArrow:
        case MenuEventId::DownArrow:
        case MenuEventId::Return:
        case MenuEventId::MouseMove:
        case MenuEventId::LeftClick: return true;
        default: return false;
        }
    }

    static bool setsSeekPending(MenuEventId event) {
        switch (event) {
        case MenuEventId::Return:
        case MenuEventId::RootMenu:
        case MenuEventId::LeftClick:
        case MenuEventId::SeekChapter:
        case MenuEventId::TitleMenu:
        case MenuEventId::Title: return true;
        default: return false;
        }
    }
};

DemuxUtility::DemuxUtility(PlaybackHost& host, const std::atomic<std::int32_t>& trickStep)
    : host_(host), cursors_(trickStep) {}

DemuxUtility::~DemuxUtility() = default;

HResult DemuxUtility::open(SyncReader& reader) {
    // A new connection starts afresh; no other thread uses the controller meanwhile.
    if (reader_ != nullptr) (void)driver_.loadMenu({}, "");  // drops the earlier file's menu
    host_.setMenuMode(false);
    cursors_.setSegment(nullptr);
    {
        Lock guard(segmentsLock_);
        current_ = nullptr;
        segments_.clear();
    }
    {
        Lock guard(queueLock_);
        queue_.clear();
        dispatched_ = posted_;
    }
    queueEmptied_.notify_all();
    reader_ = &reader;
    deliveryEnabled_.store(true, std::memory_order_release);
    hasMenu_.store(false, std::memory_order_release);
    lastResult_.store(0, std::memory_order_relaxed);
    reportedDuration_.store(0, std::memory_order_relaxed);
    fileLength_.store(0, std::memory_order_relaxed);
    loadedSegmentStart_ = -1;
    endedTitle_ = -1;

    if (const auto list = findMenuList(reader)) {
        if (const auto position = Impl::loadMenu(*this, reader, *list)) {
            host_.setMenuMode(true);
            if (*position >= 0) {
                auto segment = std::make_unique<SegmentHeader>(static_cast<std::uint64_t>(*position));
                if (segment->parse(static_cast<std::uint64_t>(*position), reader) == kS_OK) {
                    {
                        Lock guard(segmentsLock_);
                        segments_.push_back(std::move(segment));
                    }
                    (void)applyPlayList();
                    hasMenu_.store(true, std::memory_order_release);
                }
            }
            // A menu whose segment does not parse cannot be played: the file plays as a plain one.
            if (!hasMenu()) host_.setMenuMode(false);
        }
    }

    auto first = std::make_unique<SegmentHeader>(0);
    if (const HResult hr = first->parse(0, reader); hr != kS_OK) return failed(hr) ? hr : kE_FAIL;
    const SegmentHeader* firstSegment = first.get();
    {
        Lock guard(segmentsLock_);
        segments_.insert(segments_.begin(), std::move(first));
    }
    // The filter's pin creation that follows applies the play list again, which makes the menu's
    // segment current.
    Impl::makeCurrent(*this, firstSegment);
    {
        Lock guard(segmentsLock_);
        const SegmentHeader& timed = segments_.size() >= 2 ? *segments_[1] : *segments_[0];
        reportedDuration_.store(framesToUnits(entryCountOf(timed, 0), timed.averageFrameDuration()),
                                std::memory_order_relaxed);
    }
    if (!hasMenu()) cursors_.selectFirstStreams();
    // A file without a menu list is told by its size all the same.
    if (std::uint64_t total = 0; fileLength() == 0 && !failed(reader.length(total)))
        fileLength_.store(total, std::memory_order_relaxed);
    return kS_OK;
}

bool DemuxUtility::applyPlayList() { return Impl::apply(*this).video; }

std::uint64_t DemuxUtility::post(MenuEventId event, std::int32_t a, std::int32_t b) {
    const std::int32_t category = categoryOf(event);
    Lock guard(queueLock_);
    if (category == kCoalesced && !queue_.empty()) return posted_;
    queue_.push_back({event, a, b, category});
    return ++posted_;
}

void DemuxUtility::postUnlessStopped(MenuEventId event, std::int32_t a, std::int32_t b) {
    if (!host_.stopped()) post(event, a, b);
}

std::size_t DemuxUtility::queueLength() const {
    Lock guard(queueLock_);
    return queue_.size();
}

std::uint64_t DemuxUtility::lastTicket() const {
    Lock guard(queueLock_);
    return posted_;
}

void DemuxUtility::setDispatcherRunning(bool running) {
    {
        Lock guard(queueLock_);
        dispatcherRunning_ = running;
    }
    queueEmptied_.notify_all();
}

bool DemuxUtility::dispatcherRunning() const {
    Lock guard(queueLock_);
    return dispatcherRunning_;
}

DemuxUtility::DispatchWait DemuxUtility::waitForDispatch(std::uint64_t ticket, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(queueLock_);
    queueEmptied_.wait_for(lock, bound, [&] { return dispatched_ >= ticket || !dispatcherRunning_; });
    if (dispatched_ >= ticket) return DispatchWait::Dispatched;
    return dispatcherRunning_ ? DispatchWait::TimedOut : DispatchWait::NoDispatcher;
}

std::size_t DemuxUtility::waitUntilQueueEmpty(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(queueLock_);
    queueEmptied_.wait_for(lock, bound, [this] { return queue_.empty(); });
    return queue_.size();
}

bool DemuxUtility::dispatchQueued() {
    bool restart = false;
    for (std::size_t i = 0;; ++i) {
        MenuEvent record;
        {
            std::unique_lock<std::mutex> lock(queueLock_);
            if (i >= queue_.size()) {
                // Seen empty and cleared under one hold of the lock: a record posted meanwhile by another
                // thread is either dispatched above or still queued.
                queue_.clear();
                dispatched_ = posted_;
                break;
            }
            record = queue_[i];
        }
        if (record.event == MenuEventId::RestartGraph) {
            // The graph is restarted for the new segment; what was queued behind it is dropped.
            host_.requestRestart();
            restart = true;
            Lock guard(queueLock_);
            queue_.clear();
            dispatched_ = posted_;
            break;
        }
        switch (dispatch(record.event, record.a, record.b)) {
        case DispatchOutcome::Reposition:
            host_.controllerSeek();
            host_.setSeekPending(false);
            break;
        case DispatchOutcome::Flush: host_.flush(); break;
        case DispatchOutcome::Nothing: break;
        }
    }
    queueEmptied_.notify_all();
    return restart;
}

DispatchOutcome DemuxUtility::dispatch(MenuEventId event, std::int32_t a, std::int32_t b) {
    const DispatchOutcome outcome = [&] {
        if (!host_.menuMode()) {
            lastResult_.store(kNothingToDo, std::memory_order_relaxed);
            return DispatchOutcome::Nothing;
        }
        host_.eventCallback(event, a, b);
        const std::optional<std::int32_t> titleBefore = Impl::playingTitle(*this);
        const std::uint32_t chunkBefore = host_.currentVideoChunk();
        // A title's end reaches the application only: the delivery code has ended the streams. A title
        // that played to its end is not resumed there.
        if (event == MenuEventId::TitleEnd) {
            if (titleBefore) endedTitle_ = *titleBefore;
            return DispatchOutcome::Nothing;
        }
        bool navigated = false;
        if (Impl::onlyInMenuSegment(event) && !isMenuSegment()) {
            lastResult_.store(kNothingToDo, std::memory_order_relaxed);
        } else if (const auto result = Impl::navigate(*this, event, a, b)) {
            navigated = true;
            lastResult_.store(toInt(*result), std::memory_order_relaxed);
            if (Impl::setsSeekPending(event)) host_.setSeekPending(true);
        } else {
            // An event without a navigation call (None, SeekMenu, RestartGraph) does nothing; the
            // play list of an earlier event is not applied again.
            lastResult_.store(kNothingToDo, std::memory_order_relaxed);
        }
        const DispatchOutcome followed = Impl::followUp(*this, event, navigated);
        // A title left for a menu is resumed there by a resume action.
        if (titleBefore && isMenuSegment()) {
            if (*titleBefore == endedTitle_)
                driver_.forgetTitlePosition(*titleBefore);
            else
                driver_.rememberTitlePosition(
                    *titleBefore, static_cast<std::int32_t>(
                                      std::min<std::uint32_t>(chunkBefore, std::numeric_limits<std::int32_t>::max())));
        }
        // A title started again plays on from here.
        if (navigated && !isMenuSegment()) endedTitle_ = -1;
        return followed;
    }();
    // Nothing repositions, so nothing is pending any more.
    if (outcome == DispatchOutcome::Nothing) host_.setSeekPending(false);
    return outcome;
}

bool DemuxUtility::isMenuSegment() const {
    Lock guard(segmentsLock_);
    return current_ != nullptr && current_->isMenuSegment();
}

bool DemuxUtility::hasExtendedFeatures() const {
    if (hasMenu()) return true;
    Lock guard(segmentsLock_);
    return std::any_of(segments_.begin(), segments_.end(),
                       [](const auto& s) { return s->audioCount() > 1 || s->subtitleCount() >= 1; });
}

const SegmentHeader* DemuxUtility::currentSegment() const {
    Lock guard(segmentsLock_);
    return current_;
}

std::span<const std::byte> DemuxUtility::metadata() const {
    const SegmentHeader* segment = currentSegment();
    return segment != nullptr ? segment->metadata() : std::span<const std::byte>();
}

std::uint32_t DemuxUtility::metadataSize() const {
    const SegmentHeader* segment = currentSegment();
    return segment != nullptr ? segment->metadataSize() : 0;
}

int DemuxUtility::audioCount() const {
    const SegmentHeader* segment = currentSegment();
    return segment != nullptr ? segment->audioCount() : 0;
}

int DemuxUtility::subtitleCount() const {
    const SegmentHeader* segment = currentSegment();
    return segment != nullptr ? segment->subtitleCount() : 0;
}

}  // namespace vexo
