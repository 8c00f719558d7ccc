// A push source, a transform and a recording renderer in Wine's filter graph: connection, state
// changes, allocators, data through the transform, and the end of every object with the graph.
#include "GraphFixture.h"

#include <chrono>
#include <future>
#include <thread>

namespace vexo::test {
namespace {

using doubles::ScriptItem;

// Adds a transform to the chain of ChainTest. A test calls Build, then ConnectChain, and only then
// changes the graph's state; source options have to be settled before Build because they are moved
// into the source.
class FilterGraphTest : public ChainTest {
protected:
    // The renderer accepts only kSubtypeOut, so data reaches it only if the transform converts the
    // type. With no types in the options, BuildChain makes the source offer kSubtypeIn.
    void Build(PushSourceOptions options = {}) {
        transform = new CTestTransform(nullptr, doubles::kClsidTestTransformHigh);
        BuildChain(std::move(options), transform, {VideoType(kSubtypeOut)});
    }

    // Does not own the filter: transformFilter keeps it alive, so the pointer is good only until
    // that is released.
    CTestTransform* transform = nullptr;
};

TEST_F(FilterGraphTest, ChainAgreesOnMediaTypesAndAllocators) {
    // In field order: 3 buffers of 1000 bytes, aligned to 16, with no prefix. They must be set on
    // the renderer before ConnectChain, since allocators are negotiated while the pins connect.
    ALLOCATOR_PROPERTIES requirements = {3, 1000, 16, 0};
    Build();
    renderer->SetAllocatorRequirements(requirements);
    ConnectChain();

    CMediaType upstream, downstream;
    ASSERT_EQ(S_OK, source->OutputPin()->ConnectionMediaType(&upstream));
    ASSERT_EQ(S_OK, renderer->InputPin()->ConnectionMediaType(&downstream));
    EXPECT_TRUE(upstream == VideoType(kSubtypeIn));
    EXPECT_TRUE(downstream == VideoType(kSubtypeOut));
    EXPECT_TRUE(transform->GetPin(0)->CurrentMediaType() == VideoType(kSubtypeIn));

    // Each output pin uses the allocator of the input pin it feeds.
    ComPtr<IMemInputPin> transformInput;
    ASSERT_EQ(S_OK, ComPtr<IPin>(transform->GetPin(0)).as(transformInput));
    ComPtr<IMemAllocator> transformInputAllocator;
    ASSERT_EQ(S_OK, transformInput->GetAllocator(transformInputAllocator.put()));
    // Compares the interface pointers themselves: equal properties would not prove that both pins
    // share one allocator.
    EXPECT_EQ(source->OutputPin()->Allocator().get(), transformInputAllocator.get());
    EXPECT_EQ(static_cast<CBaseOutputPin*>(transform->GetPin(1))->Allocator().get(),
              renderer->InputPin()->Allocator().get());

    // The transform was asked with the renderer's requirements.
    ALLOCATOR_PROPERTIES asked = transform->RequestedProperties();
    EXPECT_EQ(3, asked.cBuffers);
    EXPECT_EQ(1000, asked.cbBuffer);
    EXPECT_EQ(16, asked.cbAlign);
    // The link from the source is negotiated separately, so the renderer's 3 and 1000 do not show
    // up here. The size is a lower bound because an allocator may provide more than was asked for.
    EXPECT_EQ(4, source->OutputPin()->ActualProperties().cBuffers);
    EXPECT_GE(source->OutputPin()->ActualProperties().cbBuffer, 4096);
}

// The renderer states no requirements here, so count and size reach the transform as 0 and it has
// to choose for itself, ending with 2 buffers. Only the alignment is filled in beforehand, as 1
// rather than 0.
TEST_F(FilterGraphTest, DownstreamWithoutRequirementsGetsAlignmentOne) {
    Build();
    ConnectChain();
    ALLOCATOR_PROPERTIES asked = transform->RequestedProperties();
    EXPECT_EQ(0, asked.cBuffers);
    EXPECT_EQ(0, asked.cbBuffer);
    EXPECT_EQ(1, asked.cbAlign);
    EXPECT_EQ(2, transform->ActualProperties().cBuffers);
}

TEST_F(FilterGraphTest, RefusedTypeFailsTheConnectionAndLeavesBothPinsFree) {
    PushSourceOptions options;
    options.types = {VideoType(kSubtypeOut)};  // the transform takes only "VTIN"
    Build(std::move(options));
    // ConnectDirect never inserts a converting filter between the pins, so a type the transform
    // refuses has to fail the connection.
    EXPECT_TRUE(FAILED(ConnectDirect(graph, sourceFilter.get(), transformFilter.get())));
    EXPECT_FALSE(source->OutputPin()->IsConnected());
    EXPECT_FALSE(transform->GetPin(0)->IsConnected());
    EXPECT_FALSE(source->OutputPin()->Allocator());
}

TEST_F(FilterGraphTest, PauseAndRunActivateThePinsAndStopDeactivatesThem) {
    Build();
    ConnectChain();
    ComPtr<IMediaSample> sample;
    // Connecting agrees on an allocator but does not commit it; that happens when the pins go
    // active, so a stopped graph gives out no buffers.
    EXPECT_EQ(VFW_E_NOT_COMMITTED, source->OutputPin()->GetDeliveryBuffer(sample.put(), nullptr, nullptr, 0));

    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    EXPECT_EQ(State_Paused, source->State());
    EXPECT_EQ(State_Paused, transform->State());
    EXPECT_EQ(State_Paused, renderer->State());
    // AM_GBF_NOWAIT makes an exhausted allocator fail the test at once instead of blocking it.
    EXPECT_EQ(S_OK, source->OutputPin()->GetDeliveryBuffer(sample.put(), nullptr, nullptr, AM_GBF_NOWAIT));
    EXPECT_EQ(S_OK, static_cast<CBaseOutputPin*>(transform->GetPin(1))
                        ->GetDeliveryBuffer(sample.put(), nullptr, nullptr, AM_GBF_NOWAIT));
    sample.reset();

    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    EXPECT_EQ(State_Running, source->State());
    EXPECT_EQ(State_Running, renderer->State());

    ASSERT_TRUE(SUCCEEDED(graph.Stop()));
    EXPECT_EQ(State_Stopped, source->State());
    EXPECT_EQ(State_Stopped, transform->State());
    EXPECT_EQ(VFW_E_NOT_COMMITTED, source->OutputPin()->GetDeliveryBuffer(sample.put(), nullptr, nullptr, 0));
    EXPECT_EQ(VFW_E_NOT_COMMITTED,
              static_cast<CBaseOutputPin*>(transform->GetPin(1))->GetDeliveryBuffer(sample.put(), nullptr, nullptr, 0));
    // The source's last state change came through Pause from Running.
    std::vector<std::string> states;
    // The log may hold other calls as well, so only the three state changes are compared. The
    // first Pause and the Run come from the graph calls above, the second Pause from the way down
    // to Stop.
    for (const std::string& call : source->Calls().Lines())
        if (call == "Pause" || call == "Run" || call == "Stop") states.push_back(call);
    EXPECT_EQ((std::vector<std::string>{"Pause", "Run", "Pause", "Stop"}), states);
}

TEST_F(FilterGraphTest, GetBufferBlockedOnAFullAllocatorWakesWhenTheInputPinGoesInactive) {
    PushSourceOptions options;
    // Two buffers, both held below, so the third request has to wait.
    options.buffers = 2;
    Build(std::move(options));
    ConnectChain();
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    ComPtr<IMediaSample> held[2];
    for (auto& s : held) ASSERT_EQ(S_OK, source->OutputPin()->GetDeliveryBuffer(s.put(), nullptr, nullptr, 0));

    // std::launch::async forces a separate thread. A deferred task would not start by itself, and
    // wait_for would report deferred instead of timeout. The flags are 0, so the call blocks until
    // a buffer comes free or the allocator is decommitted.
    auto blocked = std::async(std::launch::async, [this] {
        ComPtr<IMediaSample> sample;
        return source->OutputPin()->GetDeliveryBuffer(sample.put(), nullptr, nullptr, 0);
    });
    // The timeout is the expected outcome: it shows that the request is really waiting when the
    // graph is stopped.
    EXPECT_EQ(std::future_status::timeout, blocked.wait_for(std::chrono::milliseconds(200)));

    // The graph stops the transform before the source: its input pin decommits the shared allocator.
    ASSERT_TRUE(SUCCEEDED(graph.Stop()));
    // Both samples are still held at this point, so only the decommit can have woken the waiting
    // call, not a returned buffer.
    ASSERT_EQ(std::future_status::ready, blocked.wait_for(std::chrono::seconds(5)));
    EXPECT_EQ(VFW_E_NOT_COMMITTED, blocked.get());
    ComPtr<IMediaSample> after;
    EXPECT_EQ(VFW_E_NOT_COMMITTED, source->OutputPin()->GetDeliveryBuffer(after.put(), nullptr, nullptr, 0));
}

TEST_F(FilterGraphTest, TransformCarriesTimesFlagsAndDataAndPassesStreamEvents) {
    Build();
    ConnectChain();
    ASSERT_TRUE(SUCCEEDED(graph.Run()));

    // Times are in units of 100 ns, so this sample lasts 40 ms. The transform adds one to each
    // byte: 01 02 03 arrives as 02 03 04.
    ScriptItem first = ScriptItem::Sample({0x01, 0x02, 0x03}, 0, 400000);
    first.sync = true;
    first.discontinuity = true;
    first.mediaStart = 5;
    first.mediaStop = 6;
    ScriptItem typed = ScriptItem::Sample({0x10}, 400000, 800000);
    typed.mediaType = VideoType(kSubtypeIn);  // the input's type change is not the output's
    typed.preroll = true;
    ScriptItem dropped = ScriptItem::Sample({0x7F, 0x00}, 800000, 1200000);
    // The dropped sample starts with 7F. It leaves no line in the expected events, yet its Play
    // result is still S_OK, because dropping is not an error to the source.
    transform->DropSamplesStartingWith(0x7F);
    const std::vector<HRESULT> results =
        source->Play({ScriptItem::NewSegment(0, 5000000, 1.0), first, typed, dropped, ScriptItem::BeginFlush(),
                      ScriptItem::EndFlush(), ScriptItem::Sample({0x20}, 0, 1), ScriptItem::EndOfStream()});
    for (HRESULT hr : results) EXPECT_EQ(S_OK, hr);

    EXPECT_EQ((std::vector<std::string>{
                  "newsegment 0 5000000 1",
                  "sample 0-400000 m5-6 sync disc bytes=02 03 04",
                  "sample 400000-800000 preroll bytes=11",
                  "beginflush",
                  "endflush",
                  "sample 0-1 bytes=21",
                  "eos",
              }),
              doubles::Describe(renderer->Events()));
    // Delivery without a queue stays on the caller's thread.
    for (const auto& e : renderer->Events()) EXPECT_EQ(GetCurrentThreadId(), e.threadId);
}

// The first refused sample returns the type error and sends the end of stream downstream. The next
// one, though its type is fine, meets the runtime error state. The renderer therefore records one
// eos and no samples.
TEST_F(FilterGraphTest, TransformRefusingATypeChangeEndsTheStreamDownstream) {
    Build();
    ConnectChain();
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    ScriptItem refused = ScriptItem::Sample({1}, 0, 1);
    refused.mediaType = VideoType(kSubtypeOut);
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, source->PlayOne(refused));
    EXPECT_EQ(VFW_E_RUNTIME_ERROR, source->PlayOne(ScriptItem::Sample({2}, 1, 2)));
    EXPECT_EQ((std::vector<std::string>{"eos"}), doubles::Describe(renderer->Events()));
}

// Two samples are dropped and one is delivered, but the graph must hear of the quality change
// once, not once per drop.
TEST_F(FilterGraphTest, DroppedSamplesTellTheGraphOfAQualityChangeOnce) {
    Build();
    ConnectChain();
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(S_OK, graph.builder.query(IID_IMediaEvent, events.putVoid()));
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    transform->DropSamplesStartingWith(0x7F);
    source->Play({ScriptItem::Sample({0x7F}, 0, 1), ScriptItem::Sample({0x7F}, 1, 2), ScriptItem::Sample({1}, 2, 3)});
    EXPECT_EQ(1u, renderer->SampleCount());
    int qualityChanges = 0;
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // A timeout of 0 drains what is already queued and ends the loop when nothing is left. Every
    // event taken needs FreeEventParams, whatever its code, since its parameters may own
    // resources.
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        if (code == EC_QUALITY_CHANGE) ++qualityChanges;
        events->FreeEventParams(code, p1, p2);
    }
    EXPECT_EQ(1, qualityChanges);
}

TEST_F(FilterGraphTest, ReleasingTheGraphDestroysEveryFilterPinAndSample) {
    // The count covers every live base-class object in the process, so the test compares it with
    // this starting value rather than with zero.
    const LONG before = CBaseObject::ObjectsActive();
    // These references outlive the graph so that the buffers can still be examined after the
    // filters are gone.
    ComPtr<IMemAllocator> upstream, downstream;
    {
        Build();
        ConnectChain();
        upstream = source->OutputPin()->Allocator();
        downstream = renderer->InputPin()->Allocator();
        ComPtr<IEnumPins> pins;  // enumerators and pins handed out are released too
        ASSERT_EQ(S_OK, transformFilter->EnumPins(pins.put()));
        ASSERT_TRUE(SUCCEEDED(graph.Run()));
        source->Play({ScriptItem::Sample({1}, 0, 1), ScriptItem::Sample({2}, 1, 2), ScriptItem::EndOfStream()});
        EXPECT_EQ(2u, renderer->SampleCount());
        EXPECT_GT(CBaseObject::ObjectsActive(), before);
        ASSERT_TRUE(SUCCEEDED(graph.Stop()));
        // The raw pointers are cleared before the references that keep their filters alive.
        // Releasing the graph as well drops the references it took when the filters were added.
        source = nullptr;
        transform = nullptr;
        renderer = nullptr;
        sourceFilter.reset();
        transformFilter.reset();
        rendererFilter.reset();
        graph = {};
    }
    ASSERT_TRUE(upstream && downstream);
    EXPECT_TRUE(AllBuffersFree(upstream.get()));
    EXPECT_TRUE(AllBuffersFree(downstream.get()));
    // The allocators are the base classes' own: the test's references are the last.
    upstream.reset();
    downstream.reset();
    EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

// Proves that AllBuffersFree can fail, without which its successes in the other tests would mean
// little.
TEST_F(FilterGraphTest, BufferProbeSeesASampleStillHeld) {
    Build();
    ConnectChain();
    ComPtr<IMemAllocator> allocator = source->OutputPin()->Allocator();
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    ComPtr<IMediaSample> held;
    ASSERT_EQ(S_OK, source->OutputPin()->GetDeliveryBuffer(held.put(), nullptr, nullptr, 0));
    // Stopping decommits the allocator, but the sample in held is still out, so the probe must
    // report failure until held is reset.
    ASSERT_TRUE(SUCCEEDED(graph.Stop()));
    EXPECT_FALSE(AllBuffersFree(allocator.get()));
    held.reset();
    EXPECT_TRUE(AllBuffersFree(allocator.get()));
}

}  // namespace
}  // namespace vexo::test
