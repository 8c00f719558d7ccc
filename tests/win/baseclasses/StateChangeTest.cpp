// A transform's state changes when one of its pins fails to activate, or only one pin is connected: what
// Pause did is undone when it fails, and Stop deactivates whatever Pause activated.
#include "GraphFixture.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace vexo::test {
namespace {

constexpr HRESULT kActivationFailure = E_ACCESSDENIED;

// The test transform with pins that count their activations, an output pin that can refuse to
// activate, and counted streaming hooks.
class ProbeTransform : public CTestTransform {
public:
    ProbeTransform() : CTestTransform(nullptr, doubles::kClsidTestTransformHigh) {}

    CBasePin* GetPin(int n) override;
    HRESULT StartStreaming() override {
        ++starts;
        return S_OK;
    }
    HRESULT StopStreaming() override {
        ++stops;
        return S_OK;
    }
    HRESULT Receive(IMediaSample* pSample) override {
        ++receives;
        return CTestTransform::Receive(pSample);
    }

    std::atomic<int> starts{0}, stops{0}, receives{0};
    std::atomic<int> inputActive{0}, inputInactive{0}, outputInactive{0};
    std::atomic<bool> refuseOutputActive{false};
};

class ProbeInputPin : public CTransformInputPin {
public:
    ProbeInputPin(ProbeTransform* filter, HRESULT* phr)
        : CTransformInputPin(L"Probe input pin", filter, phr, L"XForm In"), m_pProbe(filter) {}
    HRESULT Active() override {
        ++m_pProbe->inputActive;
        return CTransformInputPin::Active();
    }
    HRESULT Inactive() override {
        ++m_pProbe->inputInactive;
        return CTransformInputPin::Inactive();
    }

private:
    ProbeTransform* const m_pProbe;
};

class ProbeOutputPin : public CTransformOutputPin {
public:
    ProbeOutputPin(ProbeTransform* filter, HRESULT* phr)
        : CTransformOutputPin(L"Probe output pin", filter, phr, L"XForm Out"), m_pProbe(filter) {}
    HRESULT Active() override {
        if (m_pProbe->refuseOutputActive) return kActivationFailure;
        return CTransformOutputPin::Active();
    }
    HRESULT Inactive() override {
        ++m_pProbe->outputInactive;
        return CTransformOutputPin::Inactive();
    }

private:
    ProbeTransform* const m_pProbe;
};

CBasePin* ProbeTransform::GetPin(int n) {
    {
        CAutoLock lock(&m_csFilter);
        if (!m_pInput) {
            HRESULT hr = S_OK;
            m_pInput.reset(new ProbeInputPin(this, &hr));
            m_pOutput.reset(new ProbeOutputPin(this, &hr));
        }
    }
    return CTestTransform::GetPin(n);
}

class StateChangeTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        transform = new ProbeTransform();
        BuildChain({}, transform, {VideoType(kSubtypeOut)});
    }

    ProbeTransform* transform = nullptr;
};

TEST_F(StateChangeTest, PauseThatFailsOnAPinUndoesTheActivatedPinsAndStreamingAndStaysStopped) {
    ConnectChain();
    transform->refuseOutputActive = true;
    EXPECT_EQ(kActivationFailure, transformFilter->Pause());
    EXPECT_EQ(State_Stopped, transform->State());
    EXPECT_EQ(1, transform->inputActive.load());
    EXPECT_EQ(1, transform->inputInactive.load());
    EXPECT_EQ(1, transform->starts.load());
    EXPECT_EQ(1, transform->stops.load());
    // Stopping a stopped filter has nothing left to undo.
    EXPECT_EQ(S_OK, transformFilter->Stop());
    EXPECT_EQ(1, transform->inputInactive.load());
    EXPECT_EQ(1, transform->stops.load());

    // Once the pin activates, a pause and a stop make one pair of everything again.
    transform->refuseOutputActive = false;
    ASSERT_EQ(S_OK, transformFilter->Pause());
    EXPECT_EQ(State_Paused, transform->State());
    ASSERT_EQ(S_OK, transformFilter->Stop());
    EXPECT_EQ(2, transform->inputInactive.load());
    EXPECT_EQ(1, transform->outputInactive.load());
    EXPECT_EQ(2, transform->starts.load());
    EXPECT_EQ(2, transform->stops.load());
}

TEST_F(StateChangeTest, StopWithOnlyTheInputConnectedDeactivatesItWithoutStreamingHooks) {
    ASSERT_EQ(S_OK, ConnectDirect(graph, sourceFilter.get(), transformFilter.get()));
    ASSERT_EQ(S_OK, transformFilter->Pause());
    EXPECT_EQ(1, transform->inputActive.load());
    ASSERT_EQ(S_OK, transformFilter->Stop());
    EXPECT_EQ(State_Stopped, transform->State());
    EXPECT_EQ(1, transform->inputInactive.load());
    EXPECT_EQ(0, transform->outputInactive.load());
    // Streaming never started: neither hook ran.
    EXPECT_EQ(0, transform->starts.load());
    EXPECT_EQ(0, transform->stops.load());
}

// A graph may stop the transform while the filter downstream still runs. A Receive waiting for an output
// buffer (every one of them still out downstream) must not keep that Stop waiting for the receive lock:
// under load in Wine, a graph's teardown once never returned so.
TEST_F(StateChangeTest, StopEndsAReceiveThatWaitsForAnOutputBuffer) {
    ConnectChain();
    ASSERT_EQ(S_OK, graph.Run());
    const ComPtr<IMemAllocator> allocator = renderer->InputPin()->Allocator();
    ASSERT_TRUE(allocator);
    std::vector<ComPtr<IMediaSample>> held;
    for (;;) {
        ComPtr<IMediaSample> sample;
        if (allocator->GetBuffer(sample.put(), nullptr, nullptr, AM_GBF_NOWAIT) != S_OK) break;
        held.push_back(sample);
    }
    ASSERT_FALSE(held.empty());
    std::future<HRESULT> delivered = std::async(std::launch::async, [this] {
        return source->PlayOne(doubles::ScriptItem::Sample({1, 2, 3}, 0, 100));
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (transform->receives.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(1, transform->receives.load());
    // The Receive is on its way into the wait for a buffer (or in it).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(std::future_status::timeout, delivered.wait_for(std::chrono::seconds(0)));

    std::future<HRESULT> stopped = std::async(std::launch::async, [this] { return transformFilter->Stop(); });
    const bool stopReturned = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Handing the buffers back ends the wait in any case, so that a failure here does not hang the test.
    held.clear();
    EXPECT_TRUE(stopReturned) << "Stop waited for the Receive that waited for an output buffer";
    EXPECT_EQ(S_OK, stopped.get());
    EXPECT_TRUE(FAILED(delivered.get()));
    EXPECT_EQ(State_Stopped, transform->State());
}

}  // namespace
}  // namespace vexo::test
