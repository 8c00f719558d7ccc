/*
 * Switches, turns on and off, and reports the audio and subtitle tracks. Apart from the default
 * language calls, requests first ask Playable, which lets them through only with a file open and
 * no menu segment playing. A switch moves the stream cursors and marks the pin under the position
 * lock, then releases it before the host turns the pins on. After that the menu driver, if there
 * is a menu, and the linked external controller are told of the new track.
 */
#include "demux/DemuxTracks.h"

#include "container/Records.h"
#include "demux/CDemuxOutputPin.h"
#include "demux/CVexoWowDemux.h"
#include "support/MediaTime.h"
#include "support/StringUtility.h"

#include <cstring>
#include <optional>

namespace vexo {

namespace {

// The block alignments of one MPEG audio frame per chunk.
bool OneFramePerChunk(std::uint16_t blockAlign) { return blockAlign == kMpegFrameBlockAlign || blockAlign == 576; }

// The stream number of the n-th stream (from 1) of the kind in the segment.
std::optional<std::size_t> NthStream(const SegmentHeader& segment, StreamKind kind, std::int32_t n) {
    // Counting starts at 1, so zero and negative numbers name no stream.
    if (n < 1) return std::nullopt;
    std::int32_t seen = 0;
    // The count rises only on streams of the wanted kind. With video, audio, subtitle, audio and n
    // = 2 for audio, it reaches 1 at index 1 and 2 at index 3, and 3 is returned.
    for (std::size_t i = 0; i < segment.streamCount(); ++i)
        if (segment.kind(i) == kind && ++seen == n) return i;
    return std::nullopt;
}

}  // namespace

// S_OK alone means go on. S_FALSE is a success code that FAILED does not catch, so callers compare
// with S_OK or handle S_FALSE themselves.
HRESULT DemuxTracks::Playable() {
    // Before a file is open there is no track to switch.
    if (!m_Demux.HasFile()) return S_FALSE;
    return m_Controller.isMenuSegment() ? S_FALSE : S_OK;
}

// Used when a switch is refused: the external controller is given the track that is still current,
// not the one asked for.
void DemuxTracks::ReportAudioTrack() {
    // The track number, as every other report of the current audio track gives it.
    if (const ComPtr<IExternalController> controller = m_Link.Get())
        controller->SetCurrentAudioTrack(m_Controller.cursors().audioTrackNumber());
}

// Checks come first and change nothing: an unknown track, an unreadable format or a codec change
// with restarts on ends in S_FALSE with the old track still selected.
HRESULT DemuxTracks::SetAudioTrack(std::int32_t track) {
    if (const HRESULT hr = Playable(); hr != S_OK) return hr;
    DemuxUtility& playback = m_Controller;
    StreamCursors& cursors = playback.cursors();

    std::optional<WaveFormatEx> old;
    // Has to be read before the cursors move, as it is compared with the new track's format below.
    if (std::span<const std::byte> block; m_Demux.StreamFormat(StreamKind::Audio, block) == S_OK)
        old = readRecord<WaveFormatEx>(block);
    std::span<const std::byte> newBlock;
    if (cursors.audioTrackFormat(track, newBlock) != kS_OK) return S_FALSE;
    const std::optional<WaveFormatEx> format = readRecord<WaveFormatEx>(newBlock);
    if (!format) return S_FALSE;
    // Another codec needs other decoders: with restarts on, only a title change brings them. Without a
    // current format there is nothing to compare, and the switch goes on.
    if (old && old->formatTag != format->formatTag && m_State.restartOnTitleChange.load()) {
        ReportAudioTrack();
        return S_FALSE;
    }

    CDemuxOutputPin* pin = m_Demux.OutputPin(m_State.audioPinNumber.load());
    {
        // Selection, realignment and the pin's timing form one step for the main thread, which
        // sees either the old stream with its counters or the new one with its own. The block ends
        // before audioOn, because that may flush the pins, and this lock is not held across calls
        // into the graph.
        std::lock_guard<std::mutex> position(m_State.positionLock);
        if (!cursors.selectAudioTrack(track)) return S_FALSE;
        (void)cursors.realign();
        if (pin) {
            pin->off = false;
            const bool wasOneFrame = old && OneFramePerChunk(old->blockAlign);
            // Only a change into one frame per chunk sets the counter anew; between two such
            // formats it runs on. A missing old format counts as not being one.
            if (!wasOneFrame && OneFramePerChunk(format->blockAlign)) {
                // Audio timing continues at the video's position.
                const std::int64_t block = audioBlockDuration(format->blockAlign, format->samplesPerSec);
                CDemuxOutputPin* video = m_Demux.OutputPin(1);
                // Without a video pin the audio timing starts from zero.
                const std::int64_t videoTime = video ? video->lastSampleTime.load() : 0;
                pin->blockDuration = block;
                // The counter is the number of whole blocks up to the video's time: at 10,000,000
                // with blocks of 240,000 it becomes 41, the remainder being dropped. A block
                // duration of zero leaves the counter alone and avoids the division.
                if (block > 0) m_State.audioSampleCounter = static_cast<std::uint32_t>(videoTime / block);
                pin->lastSampleTime = videoTime;
            }
            // Under the position lock, with the new stream: the main thread delivers no sample of it before
            // the flag is set, so the first one carries the new type.
            pin->mediaTypeChanged = true;
        }
    }
    m_Host.audioOn();
    // The menu driver selects by track id, so the number is translated first. Its result is
    // ignored because the stream has already been switched.
    if (playback.hasMenu()) {
        MenuDriver& driver = playback.driver();
        (void)driver.setAudioTrackById(driver.audioTrackIdByNumber(track));
    }
    if (const ComPtr<IExternalController> controller = m_Link.Get()) controller->SetCurrentAudioTrack(track);
    return S_OK;
}

// The output is written only once a pin is found: -1 with S_FALSE while audio is off, otherwise
// the stream the cursors are on.
HRESULT DemuxTracks::GetAudioTrack(std::int32_t* stream) {
    if (!stream) return E_POINTER;
    if (const HRESULT hr = Playable(); hr != S_OK) return hr;
    CDemuxOutputPin* pin = m_Demux.OutputPin(m_State.audioPinNumber.load());
    if (!pin) return E_FAIL;
    if (pin->off.load()) {
        *stream = -1;
        return S_FALSE;
    }
    *stream = static_cast<std::int32_t>(m_Controller.cursors().audioStream());
    return S_OK;
}

HRESULT DemuxTracks::GetAudioTrackCount(std::int32_t* count) {
    if (!count) return E_POINTER;
    const HRESULT hr = Playable();
    if (hr == S_OK) *count = m_Controller.audioCount();
    // A count of -1 tells "not available now" apart from a file with zero tracks.
    if (hr == S_FALSE) *count = -1;
    return hr;
}

HRESULT DemuxTracks::SetSubtitleTrack(std::int32_t track) {
    if (const HRESULT hr = Playable(); hr != S_OK) return hr;
    // Track 0 means no subtitles. It returns before the cursors are touched, so the selected
    // stream stays selected while the pin is off.
    if (track == 0) {
        m_Host.subtitleOff();
        return S_OK;
    }
    DemuxUtility& playback = m_Controller;
    StreamCursors& cursors = playback.cursors();
    CDemuxOutputPin* pin = m_Demux.OutputPin(m_State.subtitlePinNumber.load());
    {
        std::lock_guard<std::mutex> position(m_State.positionLock);
        // A track that cannot be selected leaves the pin's flags as they were.
        if (!cursors.selectSubtitleTrack(track)) return S_FALSE;
        (void)cursors.realign();
        if (pin) {
            pin->off = false;
            // As for audio: set before any sample of the new stream can be delivered.
            pin->mediaTypeChanged = true;
        }
    }
    // Runs after the lock is released; besides turning the pin on, it resets its last sample time
    // and clears the overlay of the old track's picture.
    m_Host.subtitleOn();
    if (playback.hasMenu()) {
        MenuDriver& driver = playback.driver();
        (void)driver.setSubtitleTrackById(driver.subtitleTrackIdByNumber(track));
    }
    if (const ComPtr<IExternalController> controller = m_Link.Get()) controller->SetCurrentSubtitleTrack(track);
    return S_OK;
}

HRESULT DemuxTracks::GetSubtitleTrack(std::int32_t* track) {
    if (!track) return E_POINTER;
    const HRESULT hr = Playable();
    if (FAILED(hr)) return hr;
    // No file, a menu segment and a pin that is off all look the same to the caller: -1 and
    // S_FALSE.
    if (hr == S_FALSE) {
        *track = -1;
        return S_FALSE;
    }
    CDemuxOutputPin* pin = m_Demux.OutputPin(m_State.subtitlePinNumber.load());
    if (!pin) return E_FAIL;
    if (pin->off.load()) {
        *track = -1;
        return S_FALSE;
    }
    *track = m_Controller.cursors().subtitleTrackNumber();
    return S_OK;
}

HRESULT DemuxTracks::GetSubtitleTrackCount(std::int32_t* count) {
    if (!count) return E_POINTER;
    const HRESULT hr = Playable();
    if (hr == S_OK) *count = m_Controller.subtitleCount();
    if (hr == S_FALSE) *count = -1;
    return hr;
}

// Looks for the name in two places: the menu's own names first, then the name stored with the
// stream in the current segment. S_FALSE means that neither gave one that fits.
HRESULT DemuxTracks::TrackName(bool audio, std::int32_t track, WCHAR* buffer, std::int32_t capacity) {
    if (!buffer) return E_POINTER;
    const HRESULT hr = Playable();
    if (FAILED(hr)) return hr;
    // Done before the remaining checks, so that an S_FALSE return does not leave the caller's
    // earlier text in the buffer.
    ClearName(buffer, capacity);
    if (hr == S_FALSE || capacity < 1) return S_FALSE;
    DemuxUtility& playback = m_Controller;
    // WCHAR is 16 bits wide on Windows, the same as char16_t.
    auto* out = reinterpret_cast<char16_t*>(buffer);
    // The menus' name counts its characters without the terminator.
    if (playback.hasMenu()) {
        const MenuDriver& driver = playback.driver();
        // One place is kept for the terminator: a buffer of 20 lets the driver write 19
        // characters.
        const bool named = audio ? driver.audioTrackName(track, out, capacity - 1)
                                 : driver.subtitleTrackName(track, out, capacity - 1);
        if (named) return S_OK;
    }
    const SegmentHeader* segment = playback.currentSegment();
    if (!segment) return S_FALSE;
    const std::optional<std::size_t> stream =
        NthStream(*segment, audio ? StreamKind::Audio : StreamKind::Subtitle, track);
    if (!stream) return S_FALSE;
    const std::optional<std::string_view> text = segment->name(*stream);
    if (!text) return S_FALSE;
    const std::u16string wide = StringUtility::widen(std::string(*text));
    // The size excludes the terminator, so a capacity of 20 takes at most 19 characters. A longer
    // name is refused, not cut.
    if (wide.size() >= static_cast<std::size_t>(capacity)) return S_FALSE;
    // The added one copies the terminator too: 5 characters take 12 bytes.
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return S_OK;
}

HRESULT DemuxTracks::GetAudioTrackName(std::int32_t track, WCHAR* buffer, std::int32_t capacity) {
    return TrackName(true, track, buffer, capacity);
}

HRESULT DemuxTracks::GetSubtitleTrackName(std::int32_t track, WCHAR* buffer, std::int32_t capacity) {
    return TrackName(false, track, buffer, capacity);
}

// The default language calls go to the menu driver without asking Playable, so they also work
// before a file is open and during a menu.
HRESULT DemuxTracks::SetDefaultAudioLanguage(const char* language) {
    if (!language) return E_POINTER;
    return m_Controller.driver().setDefaultAudioLanguage(language) == kS_OK ? S_OK : E_FAIL;
}

HRESULT DemuxTracks::GetDefaultAudioLanguage(char* buffer) {
    if (!buffer) return E_POINTER;
    return m_Controller.driver().getDefaultAudioLanguage(buffer) == kS_OK ? S_OK : E_FAIL;
}

HRESULT DemuxTracks::SetDefaultSubtitleLanguage(const char* language) {
    if (!language) return E_POINTER;
    return m_Controller.driver().setDefaultSubtitleLanguage(language) == kS_OK ? S_OK : E_FAIL;
}

HRESULT DemuxTracks::GetDefaultSubtitleLanguage(char* buffer) {
    if (!buffer) return E_POINTER;
    return m_Controller.driver().getDefaultSubtitleLanguage(buffer) == kS_OK ? S_OK : E_FAIL;
}

// Acts on the pins only and leaves the selected track as it is; outside playback, Playable's
// S_FALSE goes back to the caller and nothing changes.
HRESULT DemuxTracks::SetAudioOn() {
    const HRESULT hr = Playable();
    if (hr == S_OK) m_Host.audioOn();
    return hr;
}

HRESULT DemuxTracks::SetAudioOff() {
    const HRESULT hr = Playable();
    if (hr == S_OK) m_Host.audioOff();
    return hr;
}

HRESULT DemuxTracks::SetSubtitleOn() {
    const HRESULT hr = Playable();
    if (hr == S_OK) m_Host.subtitleOn();
    return hr;
}

// Unlike SetSubtitleTrack, it needs no track number, and SetSubtitleOn later resumes with the
// stream the cursors still hold.
HRESULT DemuxTracks::SetSubtitleOff() {
    const HRESULT hr = Playable();
    if (hr == S_OK) m_Host.subtitleOff();
    return hr;
}

}  // namespace vexo
