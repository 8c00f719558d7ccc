// A seek on Wine's graph reaches the source through the renderer's pass-through and the transform's
// output pin; the exact calls one graph seek makes are pinned, since a seek debounce counts them.
#include "GraphFixture.h"

namespace vexo::test {
namespace {

constexpr LONGLONG kSeekTo = 50000000;  // 5 s

class SeekingTest : public ChainTest {
protected:
    void Build(bool sourceSeeksItself) {
        PushSourceOptions options;
        options.seekable = sourceSeeksItself;
        ASSERT_NO_FATAL_FAILURE(BuildChain(std::move(options), new CTestTransform(nullptr, GUID_NULL), {}));
        ConnectChain();
    }
    std::vector<std::string> SeekWhileRunning() {
        EXPECT_TRUE(SUCCEEDED(graph.Run()));
        source->Calls().Clear();
        LONGLONG position = kSeekTo;
        EXPECT_EQ(S_OK, graph.seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                    AM_SEEKING_NoPositioning));
        graph.State();
        return source->Calls().Lines();
    }
};

TEST_F(SeekingTest, GraphSeekReachesTheSourceOnceThroughTheRenderer) {
    Build(false);
    // The graph pauses around the seek, passes a stop it does not move, and reads the stop back.
    EXPECT_EQ((std::vector<std::string>{"Pause", "SetPositions 50000000 0x9 0 0x0", "GetStopPosition", "Run"}),
              SeekWhileRunning());
}

TEST_F(SeekingTest, SourceThatSeeksItselfIsAlsoCalledDirectly) {
    Build(true);
    EXPECT_EQ((std::vector<std::string>{"Pause", "SetPositions 50000000 0x9 0 0x0", "SetPositions 50000000 0x9 0 0x0",
                                        "GetStopPosition", "GetStopPosition", "Run"}),
              SeekWhileRunning());
}

TEST_F(SeekingTest, RunAndStopMakeSeekingCallsOfTheirOwn) {
    // A seek debounce sees these too: running reads the stop, stopping rewinds to the start.
    Build(false);
    source->Calls().Clear();
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    EXPECT_EQ((std::vector<std::string>{"Pause", "IsFormatSupported", "GetStopPosition", "Run"}),
              source->Calls().Lines());
    source->Calls().Clear();
    ASSERT_TRUE(SUCCEEDED(graph.Stop()));
    EXPECT_EQ((std::vector<std::string>{"Pause", "Stop", "SetPositions 0 0x9 0 0x0"}), source->Calls().Lines());
}

TEST_F(SeekingTest, RendererPositionIsPassedUpstreamInMediaTime) {
    Build(false);
    ComPtr<IMediaPosition> position;
    ASSERT_EQ(S_OK, rendererFilter.query(IID_IMediaPosition, position.putVoid()));
    source->Calls().Clear();
    EXPECT_EQ(S_OK, position->put_CurrentPosition(2.5));
    REFTIME duration = 0;
    EXPECT_EQ(S_OK, position->get_Duration(&duration));
    EXPECT_DOUBLE_EQ(10.0, duration);
    LONG canSeek = 0;
    EXPECT_EQ(S_OK, position->CanSeekBackward(&canSeek));
    EXPECT_EQ(-1, canSeek);
    EXPECT_EQ((std::vector<std::string>{"SetPositions 25000000 0x1 null 0x0", "GetDuration", "CheckCapabilities"}),
              source->Calls().Lines());
}

TEST_F(SeekingTest, UnconnectedRendererDoesNotSeek) {
    ComPtr<IBaseFilter> filter = CRecordingRenderer::Create({}, nullptr);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, filter.as(seeking));
    LONGLONG position = 0;
    EXPECT_EQ(E_NOTIMPL, seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, 0));
}

}  // namespace
}  // namespace vexo::test
