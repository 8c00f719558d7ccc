// The pin connection protocol, the pin and type enumerators and the input pin's receive checks.
#include "GraphFixture.h"
#include "demux/GraphUtility.h"

#include "platform/baseclasses/CBaseInputPin.h"
#include "platform/baseclasses/CEnumPins.h"

#include <memory>

namespace vexo::test {
namespace {

using doubles::ScriptItem;

// A sink whose input pin logs the connection protocol's steps.
class ProtocolSink : public CBaseFilter {
public:
    // Each override records its name and, apart from the type check, passes the call on to the
    // base class, so the log shows the order of a connection that really takes place.
    class Pin : public CBaseInputPin {
    public:
        Pin(ProtocolSink* sink, HRESULT* phr)
            : CBaseInputPin(L"Protocol pin", sink, &sink->m_Lock, phr, L"In"), m_Sink(sink) {}
        HRESULT CheckConnect(IPin* pPin) override {
            m_Sink->steps.push_back("CheckConnect");
            // The step is logged before the configured refusal is returned, so a refused attempt
            // appears in the log too.
            if (FAILED(m_Sink->checkConnectResult)) return m_Sink->checkConnectResult;
            return CBaseInputPin::CheckConnect(pPin);
        }
        HRESULT CheckMediaType(const CMediaType* pmt) override {
            m_Sink->steps.push_back("CheckMediaType");
            // S_FALSE is a refusal although SUCCEEDED accepts it, so a caller has to compare the
            // result with S_OK.
            return *pmt->Subtype() == kSubtypeIn ? S_OK : S_FALSE;
        }
        HRESULT SetMediaType(const CMediaType* pmt) override {
            m_Sink->steps.push_back("SetMediaType");
            return CBaseInputPin::SetMediaType(pmt);
        }
        HRESULT CompleteConnect(IPin* pPin) override {
            m_Sink->steps.push_back("CompleteConnect");
            return CBaseInputPin::CompleteConnect(pPin);
        }
        HRESULT BreakConnect() override {
            m_Sink->steps.push_back("BreakConnect");
            return CBaseInputPin::BreakConnect();
        }

    private:
        // Not counted: the filter owns the pin and so outlives it, and a reference back would keep
        // both alive for ever.
        ProtocolSink* m_Sink;
    };

    ProtocolSink() : CBaseFilter(L"Protocol sink", nullptr, &m_Lock, GUID_NULL) {
        HRESULT hr = S_OK;
        // Created in the constructor body, when the lock and the log already exist. The lock is
        // declared before the pin, so it is also destroyed after it.
        m_Pin = std::make_unique<Pin>(this, &hr);
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_Pin.get() : nullptr; }

    std::vector<std::string> steps;
    // A failure code set here before connecting makes the pin refuse its peer with that code.
    HRESULT checkConnectResult = S_OK;

private:
    CCritSec m_Lock;  // the filter lock
    std::unique_ptr<Pin> m_Pin;
};

// Holds a graph with only a source in it; each test adds the receiving side itself. The raw source
// pointer is valid as long as sourceFilter holds its reference.
class PinProtocolTest : public ComTest {
protected:
    void Build(std::vector<CMediaType> types) {
        PushSourceOptions options;
        options.types = std::move(types);
        graph = Graph::Make();
        ASSERT_TRUE(graph.builder);
        sourceFilter = CPushSource::Create(std::move(options), &source);
        ASSERT_TRUE(sourceFilter);
        ASSERT_EQ(S_OK, graph.Add(sourceFilter.get(), L"source"));
    }
    void TearDown() override {
        // The control pointer is empty when no graph could be made. Otherwise the graph is stopped
        // and released before the filter, and COM is closed last by the base class.
        if (graph.control) graph.Stop();
        graph = {};
        sourceFilter.reset();
        ComTest::TearDown();
    }

    Graph graph;
    ComPtr<IBaseFilter> sourceFilter;
    CPushSource* source = nullptr;
};

TEST_F(PinProtocolTest, ReceivingPinChecksThePeerBeforeTheTypeAndBreaksAfterARefusal) {
    // The refused subtype comes first, so the connection needs two rounds.
    Build({VideoType(kSubtypeOut), VideoType(kSubtypeIn)});
    auto* sink = new ProtocolSink;
    ComPtr<IBaseFilter> sinkFilter(static_cast<IBaseFilter*>(sink));
    ASSERT_EQ(S_OK, graph.Add(sinkFilter.get(), L"sink"));
    // The first round ends at the type check and is undone by BreakConnect. The second therefore
    // starts again with CheckConnect before its type is accepted, set and completed.
    ASSERT_EQ(S_OK, ConnectDirect(graph, sourceFilter.get(), sinkFilter.get()));
    // Types come from the receiving pin first (it offers none), then the source's in order.
    EXPECT_EQ((std::vector<std::string>{"CheckConnect", "CheckMediaType", "BreakConnect", "CheckConnect",
                                        "CheckMediaType", "SetMediaType", "CompleteConnect"}),
              sink->steps);
    EXPECT_TRUE(sink->GetPin(0)->CurrentMediaType() == VideoType(kSubtypeIn));
}

TEST_F(PinProtocolTest, FailedPeerCheckRefusesTheConnectionWithItsError) {
    Build({VideoType(kSubtypeIn)});
    auto* sink = new ProtocolSink;
    sink->checkConnectResult = E_ACCESSDENIED;
    ComPtr<IBaseFilter> sinkFilter(static_cast<IBaseFilter*>(sink));
    ASSERT_EQ(S_OK, graph.Add(sinkFilter.get(), L"sink"));
    ComPtr<IPin> in = pinByDirection(sinkFilter.get(), PINDIR_INPUT);
    // Connecting on the pin itself returns the pin's own result. No type check appears in the log,
    // since the peer was refused first, yet BreakConnect still follows.
    EXPECT_EQ(E_ACCESSDENIED, source->OutputPin()->Connect(in.get(), nullptr));
    EXPECT_EQ((std::vector<std::string>{"CheckConnect", "BreakConnect"}), sink->steps);
    EXPECT_FALSE(source->OutputPin()->IsConnected());
}

TEST_F(PinProtocolTest, ConnectionGuardsAndDisconnection) {
    Build({VideoType(kSubtypeIn)});
    CRecordingRenderer* renderer = nullptr;
    // The empty list makes the renderer accept any type, so only the connection rules can cause a
    // refusal here.
    ComPtr<IBaseFilter> rendererFilter = CRecordingRenderer::Create({}, &renderer);
    ASSERT_EQ(S_OK, graph.Add(rendererFilter.get(), L"renderer"));
    ComPtr<IPin> out = pinByDirection(sourceFilter.get(), PINDIR_OUTPUT);
    ComPtr<IPin> in = pinByDirection(rendererFilter.get(), PINDIR_INPUT);

    ComPtr<IPin> peer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, out->ConnectedTo(peer.put()));
    EXPECT_FALSE(peer);
    // A pin cannot connect to one of its own direction, and a pin given itself as the peer is the
    // simplest such case.
    EXPECT_EQ(VFW_E_INVALID_DIRECTION, out->Connect(out.get(), nullptr));
    ASSERT_EQ(S_OK, out->Connect(in.get(), nullptr));
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, out->Connect(in.get(), nullptr));
    ASSERT_EQ(S_OK, out->ConnectedTo(peer.put()));
    EXPECT_EQ(in.get(), peer.get());

    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    // Paused already counts as not stopped, so the connection holds until the graph has stopped.
    EXPECT_EQ(VFW_E_NOT_STOPPED, in->Disconnect());
    ASSERT_TRUE(SUCCEEDED(graph.Stop()));
    // Each pin drops only its own side. The input pin answers S_FALSE the second time, while the
    // output pin still has its connection to give up and returns S_OK.
    EXPECT_EQ(S_OK, in->Disconnect());
    EXPECT_EQ(S_FALSE, in->Disconnect());
    EXPECT_EQ(S_OK, out->Disconnect());
    // Disconnecting also releases the allocator agreed for the connection.
    EXPECT_FALSE(renderer->InputPin()->Allocator());
}

TEST_F(PinProtocolTest, PinInfoAndEnumeratorsHandOutReferences) {
    Build({VideoType(kSubtypeIn), VideoType(kSubtypeOut)});
    ComPtr<IPin> out = pinByDirection(sourceFilter.get(), PINDIR_OUTPUT);
    PIN_INFO info = {};
    ASSERT_EQ(S_OK, out->QueryPinInfo(&info));
    // The structure carries a counted filter pointer; adopt takes over that reference without
    // adding another, so it is released exactly once.
    ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::adopt(info.pFilter);
    EXPECT_EQ(sourceFilter.get(), owner.get());
    EXPECT_STREQ(L"Out", info.achName);
    EXPECT_EQ(PINDIR_OUTPUT, info.dir);

    FILTER_INFO filterInfo = {};
    ASSERT_EQ(S_OK, sourceFilter->QueryFilterInfo(&filterInfo));
    // The graph pointer comes with a reference as well and is taken over in the same way.
    ComPtr<IFilterGraph> inGraph = ComPtr<IFilterGraph>::adopt(filterInfo.pGraph);
    EXPECT_STREQ(L"source", filterInfo.achName);
    EXPECT_TRUE(inGraph);

    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, out->EnumMediaTypes(types.put()));
    AM_MEDIA_TYPE* fetched[3] = {};
    ULONG count = 0;
    // Three types are asked for and two exist, so the call returns S_FALSE but still fills two
    // entries. The count, not the result, says how many are valid.
    EXPECT_EQ(S_FALSE, types->Next(3, fetched, &count));
    ASSERT_EQ(2u, count);
    EXPECT_TRUE(CMediaType(*fetched[1]) == VideoType(kSubtypeOut));
    // The fetched types belong to the caller, and only the entries counted were filled.
    for (ULONG i = 0; i < count; ++i) DeleteMediaType(fetched[i]);

    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, sourceFilter->EnumPins(pins.put()));
    // Raises the version after the enumerator was made, so the enumerator is out of date and hands
    // out nothing until Reset brings it level again.
    source->IncrementPinVersion();
    ComPtr<IPin> pin;
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pins->Next(1, pin.put(), nullptr));
    EXPECT_EQ(S_OK, pins->Reset());
    EXPECT_EQ(S_OK, pins->Next(1, pin.put(), nullptr));
    EXPECT_EQ(out.get(), pin.get());
    EXPECT_EQ(S_FALSE, pins->Next(1, pin.put(), nullptr));

    ComPtr<IPin> found;
    EXPECT_EQ(S_OK, sourceFilter->FindPin(L"Out", found.put()));
    EXPECT_EQ(VFW_E_NOT_FOUND, sourceFilter->FindPin(L"Nope", found.put()));
}

TEST_F(PinProtocolTest, InputPinRefusesSamplesOfARefusedTypeUntilFlushed) {
    Build({VideoType(kSubtypeOut)});
    CRecordingRenderer* renderer = nullptr;
    ComPtr<IBaseFilter> rendererFilter = CRecordingRenderer::Create({VideoType(kSubtypeOut)}, &renderer);
    ASSERT_EQ(S_OK, graph.Add(rendererFilter.get(), L"renderer"));
    ASSERT_EQ(S_OK, ConnectDirect(graph, sourceFilter.get(), rendererFilter.get()));

    {
        // A stopped pin refuses samples, whatever allocator they come from.
        ComPtr<IMemAllocator> other;
        // This allocator has no part in the connection; it merely supplies a valid sample while
        // the graph is stopped.
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                         other.putVoid()));
        ALLOCATOR_PROPERTIES props = {1, 16, 1, 0}, actual = {};
        ASSERT_EQ(S_OK, other->SetProperties(&props, &actual));
        ASSERT_EQ(S_OK, other->Commit());
        ComPtr<IMediaSample> sample;
        ASSERT_EQ(S_OK, other->GetBuffer(sample.put(), nullptr, nullptr, 0));
        EXPECT_EQ(VFW_E_WRONG_STATE, renderer->InputPin()->Receive(sample.get()));
        // The sample goes back first, so the allocator has all its buffers when it is decommitted.
        sample.reset();
        other->Decommit();
    }
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    ScriptItem refused = ScriptItem::Sample({2}, 0, 1);
    // The renderer takes only the other subtype, so this change of type in mid-stream is refused.
    refused.mediaType = VideoType(kSubtypeIn);
    ScriptItem accepted = ScriptItem::Sample({3}, 0, 1);
    accepted.mediaType = VideoType(kSubtypeOut);
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, source->PlayOne(refused));
    // This sample carries no type of its own, yet it fails: after the refusal the pin turns down
    // everything until a flush.
    EXPECT_EQ(VFW_E_RUNTIME_ERROR, source->PlayOne(ScriptItem::Sample({4}, 0, 1)));
    source->Play({ScriptItem::BeginFlush(), ScriptItem::EndFlush()});
    // The flush has cleared the error, so a sample with an accepted type passes. Of the three
    // samples only this one, byte 03, reaches the renderer's log.
    EXPECT_EQ(S_OK, source->PlayOne(accepted));
    // The refusal ended the stream downstream.
    EXPECT_EQ((std::vector<std::string>{"eos", "beginflush", "endflush", "sample 0-1 type bytes=03"}),
              doubles::Describe(renderer->Events()));
}

}  // namespace
}  // namespace vexo::test
