#include "demux/TrackListPublisher.h"

#include "demux/CPinListFilter.h"
#include "demux/DemuxState.h"
#include "demux/ExternalControllerLink.h"
#include "playback/DemuxUtility.h"
#include "playback/TrackNames.h"
#include "support/StringUtility.h"

#include <string>
#include <vector>

namespace vexo {

namespace {

// A BSTR the filter allocates for one call and frees after it.
class SentBstr {
public:
    explicit SentBstr(std::u16string_view text)
        : m_Text(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()))) {}
    // The metadata block: its bytes as size / 2 wide characters.
    static SentBstr Bytes(std::span<const std::byte> bytes) {
        SentBstr b{std::u16string_view()};
        SysFreeString(b.m_Text);
        b.m_Text =
            SysAllocStringByteLen(reinterpret_cast<const char*>(bytes.data()), static_cast<UINT>(bytes.size() / 2 * 2));
        return b;
    }
    ~SentBstr() { SysFreeString(m_Text); }
    SentBstr(const SentBstr&) = delete;
    SentBstr& operator=(const SentBstr&) = delete;
    SentBstr(SentBstr&& o) noexcept : m_Text(std::exchange(o.m_Text, nullptr)) {}
    BSTR get() const { return m_Text; }

private:
    BSTR m_Text;
};

// The menus' name of entry k, when they have one that fits.
template <typename Name>
bool MenuName(Name name, std::int32_t k, std::u16string& out) {
    // Zero-filled and one longer than the capacity passed on, so a name that uses the full
    // capacity still ends in a zero for assign.
    std::vector<char16_t> buffer(static_cast<std::size_t>(kTrackListNameCapacity) + 1);
    if (!name(k, buffer.data(), kTrackListNameCapacity)) return false;
    out.assign(buffer.data());
    return true;
}

}  // namespace

int TrackListPublisher::PublishTrackList() {
    const ComPtr<IExternalController> controller = m_Link.Get();
    if (!controller) return 1;
    DemuxUtility& playback = m_Controller;
    const MenuDriver& driver = playback.driver();
    const SegmentHeader* segment = playback.currentSegment();
    controller->BeginTrackList();
    if (m_State.menuMode.load()) {
        if (const std::int32_t root = driver.rootMenuId(); root > 0)
            controller->AddMenu(root, SentBstr(u"Root Menu").get());
        if (const std::int32_t title = driver.titleMenuId(); title > 0)
            controller->AddMenu(title, SentBstr(u"Title Menu").get());
        const SentBstr none{std::u16string_view()};
        std::u16string name;
        for (std::int32_t k = 1; k <= playback.audioCount(); ++k) {
            if (!MenuName([&](auto... a) { return driver.audioTrackName(a...); }, k, name)) break;
            controller->AddAudioTrack(k, SentBstr(name).get(), none.get());
        }
        for (std::int32_t k = 1; k <= playback.subtitleCount(); ++k) {
            if (!MenuName([&](auto... a) { return driver.subtitleTrackName(a...); }, k, name)) break;
            controller->AddSubtitleTrack(k, SentBstr(name).get(), none.get());
        }
        for (std::int32_t k = 1; k <= driver.chapterCount(); ++k) {
            if (!MenuName([&](auto... a) { return driver.chapterName(a...); }, k, name)) break;
            controller->AddChapter(k, SentBstr(name).get());
        }
    } else if (segment) {
        const SentBstr none{std::u16string_view()};
        std::int32_t audio = 0, subtitles = 0;
        for (std::size_t i = 0; i < segment->streamCount(); ++i) {
            const StreamKind kind = segment->kind(i);
            if (kind == StreamKind::Audio) {
                ++audio;
                controller->AddAudioTrack(audio, SentBstr(streamDisplayName(kind, segment->name(i), audio)).get(),
                                          none.get());
            } else if (kind == StreamKind::Subtitle) {
                ++subtitles;
                controller->AddSubtitleTrack(
                    subtitles, SentBstr(streamDisplayName(kind, segment->name(i), subtitles)).get(), none.get());
            }
        }
    }
    if (segment && segment->metadataSize() > 0) {
        controller->SetDuration(static_cast<ULONG>(m_State.titleDuration.load() / 1000000));
        const std::uint64_t length = playback.fileLength();
        controller->SetFileSize(static_cast<ULONG>(length >> 32), static_cast<ULONG>(length & 0xFFFFFFFFu));
        const SentBstr data = SentBstr::Bytes(segment->metadata());
        controller->SetMetadata(data.get(), segment->metadataSize());
    }
    controller->EndTrackList();
    return 0;
}

HRESULT TrackListPublisher::NotifyCurrentTracks() {
    const ComPtr<IExternalController> controller = m_Link.Get();
    if (!controller) return E_FAIL;
    const StreamCursors& cursors = m_Controller.cursors();
    if (m_Pins.OutputPin(m_State.audioPinNumber.load())) controller->SetCurrentAudioTrack(cursors.audioTrackNumber());
    if (m_Pins.OutputPin(m_State.subtitlePinNumber.load()))
        controller->SetCurrentSubtitleTrack(cursors.subtitleTrackNumber());
    return S_OK;
}

}  // namespace vexo
