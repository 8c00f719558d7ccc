// A menu file whose menu segment and title segment carry audio of different formats (MPEG audio in the
// menu, PCM in the title), and Wine's graph around the demultiplexer with the test module's decoders
// picked by intelligent connect: video through the test video decoder, audio through the decoder of its
// format, subtitles straight to a renderer. Shared by the restart tests and the input capture tests.
#pragma once

#include "TestDecoder.h"
#include "demux/RestartWorker.h"
#include "playback/DemuxUtility.h"
#include "playback/MenuFixture.h"
#include "win/demux/DemuxFixture.h"
#include "win/support/Regsvr32.h"
#include "win/support/Watchdog.h"

#include <mutex>

namespace vexo::test {

using doubles::RendererOptions;

// The test module as the build made it, as a Windows path.
inline std::wstring TestModulePath() {
    std::wstring path = L"Z:";
    for (const char* p = VEXO_TEST_MODULE_PATH; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return path;
}

// regsvr32 on the test module in the test's own prefix; its exit code.
inline DWORD RegisterTestModule() { return RunRegsvr32(TestModulePath(), false); }

// A restart under a loaded machine's Wine may take seconds.
inline constexpr DWORD kRestartWaitMs = 30000;

// The menu file. The menu (one segment of kMenuFrames frames, looping) has two buttons whose highlights
// are its subtitle packets 0 and 1: "Play" starts the title, "Chapter" starts it at its second chapter.
struct RestartFile {
    static constexpr std::uint32_t kTitleFrames = 40;
    // The title's frames as written: longer for a test that looks at the title while it plays in real time.
    std::uint32_t titleFrames = kTitleFrames;
    static constexpr std::uint32_t kChapter2Frame = 20;
    static constexpr std::uint32_t kMenuFrames = 20;
    // Title and menu chunks differ in size, so that a sample tells its segment.
    static constexpr std::size_t kTitleChunkBytes = 64;
    static constexpr std::size_t kMenuChunkBytes = 32;

    std::int32_t videoWidth = 64;
    std::int32_t videoHeight = 48;
    // The buttons' rectangles (left, top, width, height) in the picture's pixels.
    std::int32_t playRect[4] = {8, 8, 24, 12};
    std::int32_t chapterRect[4] = {8, 28, 24, 12};
    // The menu's type: a title menu, or (anything else) only the language's root menu.
    std::u16string menuType = u"title";

    std::string Write(const std::string& name) const;
};

namespace restart_ids {
constexpr std::int32_t kMedia = 2, kMenuTracks = 3, kMenuSource = 4, kMenuVideo = 10, kMenuAudio = 11, kHighlight1 = 12,
                       kHighlight2 = 13;
constexpr std::int32_t kEnglish = 20, kMain = 30, kPlay = 31, kChapterButton = 32, kPlayRect = 33, kChapterRect = 34,
                       kPlayAction = 35, kPlayPlay = 36, kChapterAction = 37, kChapterPlay = 38, kMainEnd = 39,
                       kMainEndGo = 44;
constexpr std::int32_t kTitle = 50, kTitleSource = 51, kTitleVideo = 52, kTitleAudio = 53;
constexpr std::int32_t kChapter1 = 60, kChapter1Video = 61, kChapter2 = 62, kChapter2Video = 63;
}  // namespace restart_ids

inline std::string RestartFile::Write(const std::string& name) const {
    namespace id = restart_ids;
    const auto menuOf = [this](std::int64_t menuSegment) {
        MenuTree t;
        auto& media = t.add<Media>(t.root(), id::kMedia);
        auto& menuTracks = t.add<MenuTracks>(media, id::kMenuTracks);
        t.source(menuTracks, id::kMenuSource, menuSegment);
        t.track(menuTracks, id::kMenuVideo, id::kMenuSource, u"00dc", 0, kMenuFrames);
        t.track(menuTracks, id::kMenuAudio, id::kMenuSource, u"01wb", 0, 300);
        t.track(menuTracks, id::kHighlight1, id::kMenuSource, u"02sb", 0, 0);
        t.track(menuTracks, id::kHighlight2, id::kMenuSource, u"02sb", 1, 1);

        auto& title = t.add<Title>(media, id::kTitle);
        title.setDefaultAudioTrack(u"01wb");
        t.source(title, id::kTitleSource, 0);
        t.track(title, id::kTitleVideo, id::kTitleSource, u"00dc", 0, -1);
        t.track(title, id::kTitleAudio, id::kTitleSource, u"01wb", 0, 300, u"en");
        auto& chapter1 = t.add<Chapter>(title, id::kChapter1);
        t.track(chapter1, id::kChapter1Video, id::kTitleSource, u"00dc", 0, kChapter2Frame - 1);
        auto& chapter2 = t.add<Chapter>(title, id::kChapter2);
        t.track(chapter2, id::kChapter2Video, id::kTitleSource, u"00dc", kChapter2Frame, -1);

        auto& english = t.language(id::kEnglish, u"en", id::kMain, id::kMain);
        auto& main = t.menu(english, id::kMain, id::kMenuVideo, id::kMenuAudio, id::kPlay, menuType);
        auto& play = t.button(main, id::kPlay, id::kHighlight1);
        t.rect(play, id::kPlayRect, playRect[0], playRect[1], playRect[2], playRect[3]);
        play.setDownAction(id::kChapterButton);
        t.play(t.buttonAction(play, id::kPlayAction), id::kPlayPlay, id::kTitle, id::kTitle);
        auto& chapter = t.button(main, id::kChapterButton, id::kHighlight2);
        t.rect(chapter, id::kChapterRect, chapterRect[0], chapterRect[1], chapterRect[2], chapterRect[3]);
        chapter.setUpAction(id::kPlay);
        t.play(t.buttonAction(chapter, id::kChapterAction), id::kChapterPlay, id::kTitle, id::kChapter2);
        main.setEndActionID(id::kMainEnd);
        t.goToMenu(t.add<Action>(main, id::kMainEnd), id::kMainEndGo, id::kMain);
        return t;
    };
    const auto listSegment = [this](const std::vector<std::byte>& chunk) {
        SegmentWriter s;
        s.addStream(videoStream(FourCC("VEXO"), videoWidth, videoHeight));
        s.addMediaChunk(0, ChunkType::CompressedVideo, VideoChunk(0, kTitleChunkBytes));
        s.addTopLevelList(FourCC("VMNU"), chunk);
        return s;
    };

    SegmentWriter titleSegment;
    titleSegment.addStream(videoStream(FourCC("VEXO"), videoWidth, videoHeight));
    titleSegment.addStream(audioStream(pcmFormat(2, 44100)));
    std::int64_t audioTime = 0;
    for (std::uint32_t n = 0; n < titleFrames; ++n) {
        titleSegment.addMediaChunk(0, ChunkType::CompressedVideo, VideoChunk(n, kTitleChunkBytes), n % 10 == 0);
        for (; audioTime < static_cast<std::int64_t>(n + 1) * kFrameDuration; audioTime += kPcmChunkDuration)
            titleSegment.addMediaChunk(1, ChunkType::Audio, std::vector<std::byte>(kPcmChunkBytes, std::byte{0x21}));
    }

    SegmentWriter menuSegment = SegmentWriter::menuSegment();
    menuSegment.addStream(videoStream(FourCC("VEXO"), videoWidth, videoHeight));
    menuSegment.addStream(audioStream(MpegFormat()));
    menuSegment.addStream(subtitleStream(videoWidth, videoHeight));
    menuSegment.addMediaChunk(2, ChunkType::Subtitle, SubtitlePacketAt(0));
    menuSegment.addMediaChunk(2, ChunkType::Subtitle, SubtitlePacketAt(1));
    audioTime = 0;
    for (std::uint32_t n = 0; n < kMenuFrames; ++n) {
        menuSegment.addMediaChunk(0, ChunkType::CompressedVideo, VideoChunk(n, kMenuChunkBytes), n % 10 == 0);
        for (; audioTime < static_cast<std::int64_t>(n + 1) * kFrameDuration; audioTime += kMpegBlock)
            menuSegment.addMediaChunk(1, ChunkType::Audio, std::vector<std::byte>(kMpegChunkBytes, std::byte{0x11}));
    }

    const std::uint64_t listStart = titleSegment.write().bytes.size();
    // The list's size does not depend on where the menu segment lies: place it, then write for real.
    const std::uint64_t menuStart = listStart + listSegment(menuOf(0).chunk()).write().bytes.size();
    FileWriter file;
    file.addSegment(titleSegment);
    file.addSegment(listSegment(menuOf(static_cast<std::int64_t>(menuStart)).chunk()));
    const SegmentLayout& menu = file.addSegment(menuSegment);
    EXPECT_EQ(menuStart, menu.start);
    const std::string path = "restart_" + name + ".avi";
    if (!file.writeTo(path)) ADD_FAILURE() << "cannot write " << path;
    return path;
}

// The class id of the filter on the other side of the pin; GUID_NULL when it is not connected.
inline GUID PeerFilterClass(IPin* pin) {
    ComPtr<IPin> peer;
    if (!pin || FAILED(pin->ConnectedTo(peer.put())) || !peer) return GUID_NULL;
    PIN_INFO info;
    if (FAILED(peer->QueryPinInfo(&info))) return GUID_NULL;
    const ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::adopt(info.pFilter);
    CLSID clsid = GUID_NULL;
    if (filter) filter->GetClassID(&clsid);
    return clsid;
}

inline ComPtr<IBaseFilter> PeerFilter(IPin* pin) {
    ComPtr<IPin> peer;
    if (!pin || FAILED(pin->ConnectedTo(peer.put())) || !peer) return {};
    PIN_INFO info;
    if (FAILED(peer->QueryPinInfo(&info))) return {};
    return ComPtr<IBaseFilter>::adopt(info.pFilter);
}

// The wFormatTag of an audio sample's attached type; -1 without one.
inline int FormatTagOf(const RecordedEvent& e) {
    if (!e.mediaType || e.mediaType->FormatLength() < sizeof(WAVEFORMAT) || !e.mediaType->Format()) return -1;
    WAVEFORMAT format;
    std::memcpy(&format, e.mediaType->Format(), sizeof(format));
    return format.wFormatTag;
}

// The events the filter's callback saw, in order.
class CallbackLog {
public:
    static void __cdecl Record(LONG event, LONG, LONG, ULONG_PTR context) {
        auto* log = reinterpret_cast<CallbackLog*>(context);
        std::lock_guard<std::mutex> guard(log->m_Lock);
        log->m_Events.push_back(event);
    }
    std::vector<LONG> Events() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Events;
    }

private:
    std::mutex m_Lock;
    std::vector<LONG> m_Events;
};

// Wine's graph with the demultiplexer under its registered name, its video and audio chains built by
// intelligent connect through the test module's decoders, its subtitles straight to a renderer.
class DecoderGraph : public DemuxGraph {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0u, RegisterTestModule()); }

    // restart: the filter's setting, before the input connects (a worker exists only when it is on).
    // videoRenderer: the video chain's renderer, when not a recording one (video then stays none).
    void Build(const std::string& path, bool restart = true, RendererOptions videoOptions = {},
               ComPtr<IBaseFilter> videoRenderer = {}) {
        HRESULT hr =
            CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
        ASSERT_EQ(S_OK, hr);
        graph.as(control);
        graph.as(seeking);
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         source.putVoid()));
        ComPtr<IFileSourceFilter> file;
        ASSERT_EQ(S_OK, source.as(file));
        ASSERT_EQ(S_OK, file->Load(Wide(path).c_str(), nullptr));
        demux = Demux::Make();
        ASSERT_TRUE(demux.filter);
        demux.object->SetRestartOnTitleChange(restart);
        ASSERT_EQ(S_OK, graph->AddFilter(source.get(), L"source"));
        ASSERT_EQ(S_OK, graph->AddFilter(demux.filter.get(), kDemuxName));
        ASSERT_EQ(S_OK, graph->ConnectDirect(pinByDirection(source.get(), PINDIR_OUTPUT).get(),
                                             pinByNumber(demux.filter.get(), 0).get(), nullptr));
        ASSERT_EQ(4, demux.object->GetPinCount());

        if (!videoOptions.accepts)
            videoOptions.accepts = [](const CMediaType& t) {
                return *t.Type() == MEDIATYPE_Video && *t.Subtype() == MEDIASUBTYPE_RGB32;
            };
        RendererOptions audioOptions;
        audioOptions.accepts = [](const CMediaType& t) {
            return *t.Type() == MEDIATYPE_Audio && *t.Subtype() == doubles::kSubtypeDecodedAudio;
        };
        RendererOptions subtitleOptions;
        subtitleOptions.passSeeking = false;
        if (videoRenderer) {
            ASSERT_EQ(S_OK, graph->AddFilter(videoRenderer.get(), L"video renderer"));
            renderers.push_back(videoRenderer);
        } else {
            AddRenderer(videoOptions, L"video renderer", video);
        }
        AddRenderer(audioOptions, L"audio renderer", audio);
        AddRenderer(subtitleOptions, L"subtitle renderer", subtitle);
        ASSERT_EQ(S_OK, graph->Connect(OutputPin(1), InputOf(0).get()));
        ASSERT_EQ(S_OK, graph->Connect(OutputPin(2), InputOf(1).get()));
        ASSERT_EQ(S_OK, graph->ConnectDirect(OutputPin(3), InputOf(2).get(), nullptr));
    }

    IPin* OutputPin(int n) { return static_cast<IPin*>(demux.object->OutputPin(n)); }
    ComPtr<IPin> InputOf(std::size_t renderer) { return pinByDirection(renderers[renderer].get(), PINDIR_INPUT); }

    void Post(MenuEventId event) {
        demux.object->Controller().post(event, 0, 0);
        demux.object->WakeMainThread();
    }

    std::uint32_t Restarts() {
        const std::shared_ptr<RestartWorker> worker = demux.object->Restarter();
        return worker ? worker->Restarts() : 0;
    }

private:
    void AddRenderer(RendererOptions options, const wchar_t* name, CRecordingRenderer*& out) {
        ComPtr<IBaseFilter> filter = CRecordingRenderer::CreateWith(std::move(options), &out);
        ASSERT_TRUE(filter);
        ASSERT_EQ(S_OK, graph->AddFilter(filter.get(), name));
        renderers.push_back(filter);
    }
};

}  // namespace vexo::test
