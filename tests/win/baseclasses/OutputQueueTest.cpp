// The output queue between a push source and a recording renderer in a running graph: its own thread,
// order, flushes, the kept downstream failure, destruction with samples queued, and its pin-side holder.
#include "GraphFixture.h"

#include "platform/baseclasses/COutputQueueHolder.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace vexo::test {
namespace {

using doubles::ScriptItem;

// Limit for things that are expected to happen, so it is used up only when a test fails. Where
// nothing should happen, the tests wait a much shorter time.
constexpr DWORD kWaitMs = 5000;

// Runs a push source connected straight to a recording renderer. Start(true) has the source's pin
// deliver through a queue of its own; after Start(false) a test builds a COutputQueue or a holder
// on the renderer's input pin, or delivers directly. The tests end in StopAndCheckBuffers, which
// finds a sample that was not released.
class OutputQueueTest : public ComTest {
protected:
    void Start(bool useQueue) {
        PushSourceOptions options;
        options.types = {VideoType(kSubtypeOut)};
        options.useQueue = useQueue;
        graph = Graph::Make();
        ASSERT_TRUE(graph.builder);
        sourceFilter = CPushSource::Create(std::move(options), &source);
        rendererFilter = CRecordingRenderer::Create({}, &renderer);
        ASSERT_TRUE(sourceFilter && rendererFilter);
        ASSERT_EQ(S_OK, graph.Add(sourceFilter.get(), L"source"));
        ASSERT_EQ(S_OK, graph.Add(rendererFilter.get(), L"renderer"));
        ASSERT_EQ(S_OK, ConnectDirect(graph, sourceFilter.get(), rendererFilter.get()));
        allocator = source->OutputPin()->Allocator();
        // Run may report S_FALSE while the change is still under way, so any success code will do.
        ASSERT_TRUE(SUCCEEDED(graph.Run()));
    }
    // Takes a buffer from the source's pin and marks it with one byte, by which the recorded
    // events are told apart. With flags of 0 the call blocks while every buffer is out, so a test
    // has to mind how many samples it holds. The returned pointer owns the reference; callers give
    // it away with detach() where the receiver takes it over.
    ComPtr<IMediaSample> Sample(BYTE value) {
        ComPtr<IMediaSample> sample;
        EXPECT_EQ(S_OK, source->OutputPin()->GetDeliveryBuffer(sample.put(), nullptr, nullptr, 0));
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        data[0] = value;
        sample->SetActualDataLength(1);
        return sample;
    }
    void StopAndCheckBuffers() {
        // Stopping decommits the allocator, which the probe needs before it can set properties.
        ASSERT_TRUE(SUCCEEDED(graph.Stop()));
        EXPECT_TRUE(AllBuffersFree(allocator.get()));
    }
    void TearDown() override {
        if (graph.control) graph.Stop();
        graph = {};
        sourceFilter.reset();
        rendererFilter.reset();
        allocator.reset();
        ComTest::TearDown();
    }

    Graph graph;
    ComPtr<IBaseFilter> sourceFilter, rendererFilter;
    ComPtr<IMemAllocator> allocator;
    CPushSource* source = nullptr;
    CRecordingRenderer* renderer = nullptr;
};

TEST_F(OutputQueueTest, DeliversOnItsOwnThreadInQueuedOrder) {
    Start(true);
    // S_OK here means that the item was queued; the delivery comes later, so the events have to be
    // waited for.
    for (HRESULT hr : source->Play({ScriptItem::NewSegment(0, 1000, 1.0), ScriptItem::Sample({1}, 0, 10),
                                    ScriptItem::Sample({2}, 10, 20), ScriptItem::EndOfStream()}))
        EXPECT_EQ(S_OK, hr);
    ASSERT_TRUE(renderer->WaitForEvents(4, kWaitMs));
    const auto events = renderer->Events();
    EXPECT_EQ((std::vector<std::string>{"newsegment 0 1000 1", "sample 0-10 bytes=01", "sample 10-20 bytes=02", "eos"}),
              doubles::Describe(events));
    // One thread for all four events, and not this one, shows that the new segment and the end of
    // stream pass through the queue's thread as the samples do.
    for (const auto& e : events) {
        EXPECT_NE(GetCurrentThreadId(), e.threadId);
        EXPECT_EQ(events.front().threadId, e.threadId);
    }
    StopAndCheckBuffers();
}

TEST_F(OutputQueueTest, BeginFlushDropsWhatIsQueuedAndEndFlushResumes) {
    Start(true);
    renderer->CloseGate();
    for (HRESULT hr :
         source->Play({ScriptItem::Sample({1}, 0, 1), ScriptItem::Sample({2}, 1, 2), ScriptItem::Sample({3}, 2, 3)}))
        EXPECT_EQ(S_OK, hr);
    ASSERT_TRUE(renderer->WaitUntilHeldAtGate(kWaitMs));

    // Sample 1 is held downstream, 2 and 3 wait in the queue; the flush reaches downstream at once.
    EXPECT_EQ(S_OK, source->PlayOne(ScriptItem::BeginFlush()));
    // Between the two flush calls a sample is dropped instead of queued, and S_FALSE tells the
    // caller so.
    EXPECT_EQ(S_FALSE, source->PlayOne(ScriptItem::Sample({4}, 3, 4)));
    EXPECT_EQ(S_OK, source->PlayOne(ScriptItem::EndFlush()));
    renderer->OpenGate();
    EXPECT_EQ(S_OK, source->PlayOne(ScriptItem::Sample({5}, 0, 1)));
    EXPECT_EQ(S_OK, source->PlayOne(ScriptItem::EndOfStream()));
    ASSERT_TRUE(renderer->WaitForEvents(4, kWaitMs));
    // Samples 1 to 4 are all missing: 1 was held at the gate when the flush came, 2 and 3 were
    // dropped from the queue, and 4 was refused during the flush.
    EXPECT_EQ((std::vector<std::string>{"beginflush", "endflush", "sample 0-1 bytes=05", "eos"}),
              doubles::Describe(renderer->Events()));
    StopAndCheckBuffers();
}

TEST_F(OutputQueueTest, DownstreamFailureIsKeptUntilEndFlush) {
    Start(true);
    // The count starts at 0, so sample 2 is the first to fail. It is still recorded, sample 3 is
    // then dropped by the queue, and the end of stream goes through all the same.
    renderer->FailReceiveFrom(1, E_FAIL);
    source->Play({ScriptItem::Sample({1}, 0, 1), ScriptItem::Sample({2}, 1, 2), ScriptItem::Sample({3}, 2, 3),
                  ScriptItem::EndOfStream()});
    // The end of stream comes after the failing delivery on the queue's thread.
    ASSERT_TRUE(renderer->WaitForEvents(3, kWaitMs));
    EXPECT_EQ((std::vector<std::string>{"sample 0-1 bytes=01", "sample 1-2 bytes=02", "eos"}),
              doubles::Describe(renderer->Events()));
    EXPECT_EQ(E_FAIL, source->PlayOne(ScriptItem::Sample({4}, 3, 4)));
    EXPECT_EQ(E_FAIL, source->PlayOne(ScriptItem::Sample({5}, 4, 5)));

    // A start beyond any sample of this test turns the renderer's failure off, so only the error
    // kept in the queue could still refuse sample 6.
    renderer->FailReceiveFrom(1000, E_FAIL);
    source->Play({ScriptItem::BeginFlush(), ScriptItem::EndFlush()});
    EXPECT_EQ(S_OK, source->PlayOne(ScriptItem::Sample({6}, 0, 1)));
    // The six are the three events above, the two flush calls and sample 6; samples 4 and 5 add
    // none because the kept error stops them at the queue.
    ASSERT_TRUE(renderer->WaitForEvents(6, kWaitMs));
    EXPECT_EQ("sample 0-1 bytes=06", renderer->Events().back().Describe());
    StopAndCheckBuffers();
}

TEST_F(OutputQueueTest, DestructionReleasesTheSamplesStillQueued) {
    Start(false);
    renderer->CloseGate();
    HRESULT hr = S_OK;
    // Automatic choice off, queueing on, batches of one sample that need not be full: each sample
    // goes to the queue's thread as soon as it can.
    auto queue =
        std::make_unique<COutputQueue>(renderer->InputPin(), &hr, FALSE, TRUE, 1, FALSE, 10, THREAD_PRIORITY_NORMAL);
    ASSERT_EQ(S_OK, hr);
    // The queue takes over the reference, so detach() gives it up here; releasing it on this side
    // as well would return the buffer too early.
    for (BYTE i = 1; i <= 3; ++i) EXPECT_EQ(S_OK, queue->Receive(Sample(i).detach()));
    ASSERT_TRUE(renderer->WaitUntilHeldAtGate(kWaitMs));
    // The last free buffer: from here a GetBuffer waits until one of the queued samples comes back.
    ComPtr<IMediaSample> spare = Sample(4);

    // The destructor waits for the queue's thread, which is held at the gate. On this thread it
    // would keep the test from ever reaching OpenGate.
    std::thread destroyer([&] { queue.reset(); });
    // Sample 1 is held downstream; the destructor must hand back 2 and 3 without waiting for it.
    auto waiter = std::async(std::launch::async, [this] {
        // COM is initialized per thread, so this one enters the multithreaded apartment for its
        // own calls and lets go of its sample before leaving it.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ComPtr<IMediaSample> freed;
        const HRESULT hr = source->OutputPin()->GetDeliveryBuffer(freed.put(), nullptr, nullptr, 0);
        freed.reset();
        CoUninitialize();
        return hr;
    });
    // This has to be read before the gate opens: afterwards sample 1 comes back too, and a freed
    // buffer would no longer prove that 2 or 3 was released. The gate then opens whatever the
    // outcome, so that the threads can end.
    const bool released = waiter.wait_for(std::chrono::milliseconds(kWaitMs)) == std::future_status::ready;
    renderer->OpenGate();
    destroyer.join();
    EXPECT_TRUE(released) << "queued samples stayed out while a delivery was held";
    EXPECT_EQ(S_OK, waiter.get());
    EXPECT_EQ(1u, renderer->SampleCount()) << "the thread delivered after it was told to end";
    // The spare is one of the allocator's buffers too and would make the final check fail.
    spare.reset();
    StopAndCheckBuffers();
}

// A stop deactivates the pins before the filter's state changes: a Receive that passed its checks in
// between reaches the closed gate after the release and must not wait there for ever.
TEST_F(OutputQueueTest, RendererGateLetsASampleArrivingAfterTheStopPass) {
    Start(false);
    renderer->CloseGate();
    ComPtr<IMediaSample> sample = Sample(1);
    // Deactivating the pin alone recreates the middle of a stop: the pin has been told, while the
    // filter still reports that it is running.
    ASSERT_EQ(S_OK, renderer->InputPin()->Inactive());
    ASSERT_EQ(State_Running, renderer->State()) << "the filter's own state has not changed yet";
    auto delivery = std::async(std::launch::async, [&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const HRESULT hr = source->OutputPin()->Deliver(sample.get());
        CoUninitialize();
        return hr;
    });
    // Taken before OpenGate, which would let the sample through in any case and hide a wait at the
    // gate.
    const bool passed = delivery.wait_for(std::chrono::milliseconds(kWaitMs)) == std::future_status::ready;
    renderer->OpenGate();
    EXPECT_TRUE(passed) << "the sample waited at a gate that the stop had released";
    EXPECT_EQ(S_OK, delivery.get());
    sample.reset();
    StopAndCheckBuffers();
}

TEST_F(OutputQueueTest, WithoutQueueingDeliversOnTheCallersThread) {
    Start(false);
    HRESULT hr = S_OK;
    // With both the automatic choice and queueing off there is no thread. Receive and EOS deliver
    // before they return, so the events can be checked without waiting.
    COutputQueue queue(renderer->InputPin(), &hr, FALSE, FALSE, 1, FALSE, 10, THREAD_PRIORITY_NORMAL);
    ASSERT_EQ(S_OK, hr);
    EXPECT_FALSE(queue.IsQueued());
    EXPECT_EQ(S_OK, queue.Receive(Sample(1).detach()));
    queue.EOS();
    ASSERT_EQ(2u, renderer->Events().size());
    EXPECT_EQ(GetCurrentThreadId(), renderer->Events().front().threadId);
    StopAndCheckBuffers();
}

TEST_F(OutputQueueTest, ExactBatchWaitsUntilFullOrSentAnyway) {
    Start(false);
    HRESULT hr = S_OK;
    {
        // Automatic choice with exact batches of two: a lone sample stays in the queue until a
        // second one comes or something forces it out.
        COutputQueue queue(renderer->InputPin(), &hr, TRUE, FALSE, 2, TRUE, 10, THREAD_PRIORITY_NORMAL);
        ASSERT_EQ(S_OK, hr);
        EXPECT_TRUE(queue.IsQueued());  // a renderer's Receive may block, so the automatic mode queues
        EXPECT_EQ(S_OK, queue.Receive(Sample(1).detach()));
        // Sample 1 is half a batch; the 200 ms give a wrong delivery time to show.
        EXPECT_FALSE(renderer->WaitForEvents(1, 200));
        EXPECT_EQ(S_OK, queue.Receive(Sample(2).detach()));
        ASSERT_TRUE(renderer->WaitForEvents(2, kWaitMs));
        EXPECT_EQ(S_OK, queue.Receive(Sample(3).detach()));
        queue.SendAnyway();
        ASSERT_TRUE(renderer->WaitForEvents(3, kWaitMs));
        EXPECT_EQ(S_OK, queue.Receive(Sample(4).detach()));
        queue.EOS();  // something other than a sample closes the batch too
        ASSERT_TRUE(renderer->WaitForEvents(5, kWaitMs));
    }
    // The queue went out of scope above, so its thread can add nothing more to the events.
    EXPECT_EQ(
        (std::vector<std::string>{"sample bytes=01", "sample bytes=02", "sample bytes=03", "sample bytes=04", "eos"}),
        doubles::Describe(renderer->Events()));
    StopAndCheckBuffers();
}

TEST_F(OutputQueueTest, HolderWithoutQueueReleasesSamplesAndSucceeds) {
    Start(false);
    COutputQueueHolder holder;
    EXPECT_FALSE(holder.Exists());
    // An empty holder still takes over the sample and must release it; the buffer check at the end
    // would find one that was lost.
    EXPECT_EQ(S_OK, holder.Receive(Sample(1).detach()));
    EXPECT_EQ(S_OK, holder.EOS());
    EXPECT_EQ(S_OK, holder.NewSegment(0, 1, 1.0));
    EXPECT_EQ(S_OK, holder.Create(renderer->InputPin(), FALSE, TRUE, 1, FALSE, 10, THREAD_PRIORITY_NORMAL));
    // Creating again while a queue exists succeeds too, and a single Destroy is still enough to
    // leave the holder empty.
    EXPECT_EQ(S_OK, holder.Create(renderer->InputPin(), FALSE, TRUE, 1, FALSE, 10, THREAD_PRIORITY_NORMAL));
    EXPECT_TRUE(holder.Exists());
    holder.Destroy();
    EXPECT_FALSE(holder.Exists());
    EXPECT_EQ(0u, renderer->SampleCount());
    StopAndCheckBuffers();
}

TEST_F(OutputQueueTest, DeliveriesNeverReachAQueueDestroyedUnderThem) {
    Start(false);
    COutputQueueHolder holder;
    std::atomic<bool> done{false};
    std::atomic<long> delivered{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < 3; ++t) {
        // Three producers send 300 samples each while the toggler keeps creating and destroying
        // the queue beneath them. The holder has to keep a queue alive for as long as one of their
        // calls is inside it.
        producers.emplace_back([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            for (int i = 0; i < 300; ++i) {
                ComPtr<IMediaSample> sample;
                if (FAILED(source->OutputPin()->GetDeliveryBuffer(sample.put(), nullptr, nullptr, 0))) break;
                sample->SetActualDataLength(0);
                if (holder.Receive(sample.detach()) == S_OK) ++delivered;
                // At i = 0, 50 and so on up to 250, a call other than Receive races with Destroy
                // as well.
                if (i % 50 == 0) holder.NewSegment(0, i, 1.0);
            }
            CoUninitialize();
        });
    }
    std::thread toggler([&] {
        while (!done.load()) {
            holder.Create(renderer->InputPin(), FALSE, TRUE, 1, FALSE, 10, THREAD_PRIORITY_NORMAL);
            std::this_thread::yield();
            holder.Destroy();
        }
    });
    for (auto& p : producers) p.join();
    // Set only after the producers have ended, so the toggling covers their whole run.
    done = true;
    toggler.join();
    holder.Destroy();
    EXPECT_EQ(900, delivered.load());
    // All 3 * 300 = 900 calls succeed whether or not a queue was there. The renderer may see
    // fewer, since samples that met an empty holder or were still queued at a Destroy are released
    // undelivered.
    EXPECT_LE(renderer->SampleCount(), 900u);
    StopAndCheckBuffers();
}

TEST_F(OutputQueueTest, SecondDestroyReturnsOnlyOnceTheFirstHasDestroyedTheQueue) {
    Start(false);
    COutputQueueHolder holder;
    // Direct delivery: a sample held at the renderer's gate keeps the queue in use.
    ASSERT_EQ(S_OK, holder.Create(renderer->InputPin(), FALSE, FALSE, 1, FALSE, 10, THREAD_PRIORITY_NORMAL));
    renderer->CloseGate();
    std::thread delivery([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // There is no queue thread, so this call itself stays inside the queue until the gate
        // opens.
        holder.Receive(Sample(1).detach());
        CoUninitialize();
    });
    ASSERT_TRUE(renderer->WaitUntilHeldAtGate(kWaitMs));

    std::thread first([&] { holder.Destroy(); });
    // The first Destroy has taken the queue and waits for the delivery.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (holder.Exists() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // The holder looks empty as soon as the first Destroy has taken the queue out, though the
    // queue still exists. The second Destroy is tried in just this window.
    ASSERT_FALSE(holder.Exists());

    // Carries the sample count read right after the second Destroy returned, so the value tells
    // whether that came before or after the held delivery was recorded.
    std::promise<std::size_t> samplesSeen;
    std::future<std::size_t> secondReturned = samplesSeen.get_future();
    std::thread second([&] {
        holder.Destroy();
        samplesSeen.set_value(renderer->SampleCount());
    });
    // While the delivery is held, the second Destroy must not return: the queue still exists.
    const bool returnedEarly = secondReturned.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
    // Opened before any join: the delivery waits at the gate, and both Destroy calls wait for the
    // delivery.
    renderer->OpenGate();
    delivery.join();
    first.join();
    second.join();
    EXPECT_FALSE(returnedEarly);
    // The sample was recorded before its delivery let the queue go, so the second Destroy saw it.
    EXPECT_EQ(1u, secondReturned.get());
    StopAndCheckBuffers();
}

}  // namespace
}  // namespace vexo::test
