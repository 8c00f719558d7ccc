// The player's video, audio and subtitle renderers on the demultiplexer's pins: the video pin takes the
// video renderer for its class id, every renderer counts as one, and only video and audio pass seeking
// upstream.
#include "PlayerRenderers.h"
#include "win/demux/DemuxFixture.h"

namespace vexo::test {
namespace {

using play::CreateAudioRenderer;
using play::CreateSubtitleRenderer;
using play::CreateVideoRenderer;

// Puts the player's renderers on the demultiplexer's output pins, one of the matching kind for
// each, and checks what they tell the graph before running the file to its end. A second test
// offers the video pin a renderer with a different class id and expects a refusal. Both work on
// the graph that DemuxGraph opens from a written file.
bool Answers(IBaseFilter* filter, REFIID iid) {
    ComPtr<IUnknown> answer;
    return SUCCEEDED(filter->QueryInterface(iid, answer.putVoid()));
}

ULONG MiscFlags(IBaseFilter* filter) {
    ComPtr<IAMFilterMiscFlags> flags;
    // Zero also stands for a filter without the interface; it cannot match the renderer flag the
    // test expects.
    if (FAILED(filter->QueryInterface(IID_IAMFilterMiscFlags, flags.putVoid()))) return 0;
    return flags->GetMiscFlags();
}

class PlayerRenderersTest : public DemuxGraph {};

TEST_F(PlayerRenderersTest, DemuxPinsConnectToThePlayersRenderersWhichPlayToTheEnd) {
    FilePlan plan;
    plan.subtitleFrames = {5};
    ASSERT_EQ(S_OK, Open(WriteFile("player_renderers", plan)));
    // The input pin, then video, audio and subtitles; the loop below starts at 1 to pass over the
    // input.
    ASSERT_EQ(4, demux.object->GetPinCount());

    for (int n = 1; n < demux.object->GetPinCount(); ++n) {
        CDemuxOutputPin* pin = demux.object->OutputPin(n);
        ASSERT_NE(nullptr, pin);
        const StreamKind kind = pin->Kind();
        CRecordingRenderer* renderer = nullptr;
        ComPtr<IBaseFilter> filter = kind == StreamKind::Video   ? CreateVideoRenderer(&renderer)
                                     : kind == StreamKind::Audio ? CreateAudioRenderer(&renderer)
                                                                 : CreateSubtitleRenderer(&renderer);
        ASSERT_TRUE(filter);
        EXPECT_EQ(static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_RENDERER), MiscFlags(filter.get()));
        const bool seeks = kind != StreamKind::Subtitle;
        EXPECT_EQ(seeks, Answers(filter.get(), IID_IMediaSeeking)) << pin->Name();
        EXPECT_EQ(seeks, Answers(filter.get(), IID_IMediaPosition)) << pin->Name();
        ASSERT_EQ(S_OK, graph->AddFilter(filter.get(), pin->Name()));
        ASSERT_EQ(S_OK, graph->ConnectDirect(static_cast<IPin*>(pin), pinByDirection(filter.get(), PINDIR_INPUT).get(),
                                             nullptr))
            << pin->Name();
        // This reference keeps the filter alive for the raw renderer pointer stored next.
        renderers.push_back(filter);
        (kind == StreamKind::Video ? video : kind == StreamKind::Audio ? audio : subtitle) = renderer;
    }
    ASSERT_TRUE(video && audio && subtitle);
    CLSID clsid = GUID_NULL;
    // The video pin has number 1, so its renderer was the first one added.
    ComPtr<IBaseFilter> videoFilter = renderers.front();
    EXPECT_EQ(S_OK, videoFilter->GetClassID(&clsid));
    EXPECT_EQ(CLSID_VexoVideoDecoder, clsid);

    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // The events are counted only after each renderer has had its end of stream, when no more
    // samples are due.
    for (CRecordingRenderer* r : {video, audio, subtitle}) EXPECT_TRUE(WaitFor(r, HasEndOfStream));
    EXPECT_EQ(plan.frames, SamplesOf(video->Events()).size());
    EXPECT_FALSE(SamplesOf(audio->Events()).empty());
}

TEST_F(PlayerRenderersTest, VideoPinRefusesARendererWithAnotherClassId) {
    FilePlan plan;
    plan.subtitleFrames = {5};
    ASSERT_EQ(S_OK, Open(WriteFile("player_refused", plan)));
    play::RendererOptions options;  // takes every type, but reports its own class id
    ComPtr<IBaseFilter> other = CRecordingRenderer::CreateWith(std::move(options), nullptr);
    ASSERT_TRUE(other);
    ASSERT_EQ(S_OK, graph->AddFilter(other.get(), L"other"));
    CDemuxOutputPin* pin = demux.object->OutputPin(1);
    ASSERT_NE(nullptr, pin);
    ASSERT_EQ(StreamKind::Video, pin->Kind());
    // Any error code will do. As the renderer accepts every media type, its class id is what the
    // refusal rests on.
    EXPECT_TRUE(FAILED(
        graph->ConnectDirect(static_cast<IPin*>(pin), pinByDirection(other.get(), PINDIR_INPUT).get(), nullptr)));
}

}  // namespace
}  // namespace vexo::test
