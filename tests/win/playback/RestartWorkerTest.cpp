// The restart worker on Wine's graph seen through a recording graph that passes every call on: the
// disconnections and connections a restart makes and their order, which chains it leaves alone, what
// ends its thread, and a worker started again after its thread ended.
#include "RestartFixture.h"

#include <string>
#include <vector>

namespace vexo::test {
namespace {

// Each test builds a small playback graph, wraps it in a graph that logs calls as text, gives the
// wrapper to a RestartWorker and compares the log with an exact list. The fixture's own graph and
// control pointers go straight to the wrapped graph, so what a test does to set up leaves no
// entry. The worker makes its calls on its own thread while the test waits or reads, so the log is
// kept under a lock. A test that loops over cases tears the fixture down and sets it up again
// after each one, so that the next case opens a fresh graph.
std::string Narrow(const WCHAR* text) {
    std::string out;
    // A null text gives an empty string. Each character is cut to one byte, which is enough for
    // the ASCII names compared here.
    for (; text && *text; ++text) out += static_cast<char>(*text);
    return out;
}

// "filter.pin", as the graph names them.
std::string PinName(IPin* pin) {
    if (!pin) return "none";
    PIN_INFO info;
    if (FAILED(pin->QueryPinInfo(&info))) return "?";
    // QueryPinInfo hands out a reference to the filter; adopt takes it over without adding
    // another, so it is released on return.
    const ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::adopt(info.pFilter);
    // Zeroed, so that a pin without a filter still gives a readable name: an empty filter part,
    // then the dot and the pin's name.
    FILTER_INFO filterInfo = {};
    // QueryFilterInfo adds a reference to the graph. It is released here, or each recorded name
    // would keep the graph alive past the teardown.
    if (filter && SUCCEEDED(filter->QueryFilterInfo(&filterInfo)) && filterInfo.pGraph) filterInfo.pGraph->Release();
    return Narrow(filterInfo.achName) + "." + Narrow(info.achName);
}

// Wine's graph behind a graph that writes down the calls a restart makes: Stop, Run, FindFilterByName,
// Disconnect and Connect, with the pins' names. Its Stop may be made to fail.
class RecordingGraph final : public IGraphBuilder, public IMediaControl {
public:
    // Both pointers lead to the same wrapped graph and hold it until this object is destroyed.
    explicit RecordingGraph(ComPtr<IGraphBuilder> graph) : m_Graph(std::move(graph)) { m_Graph.as(m_Control); }

    std::vector<std::string> Calls() {
        // The caller gets a copy made under the lock, so it can compare the list while the worker
        // may still be adding to it.
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Calls;
    }
    void FailStop(bool fail) { m_bFailStop = fail; }

    // IUnknown: the test owns the object; the counts only keep the protocol.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IUnknown is answered with the IGraphBuilder base every time, since COM tells objects
        // apart by that pointer and this class has two IUnknown bases. Other interfaces are
        // refused rather than asked of the wrapped graph, so a query here does not lead past the
        // recording.
        if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder)
            *ppv = static_cast<IGraphBuilder*>(this);
        else if (riid == IID_IMediaControl || riid == IID_IDispatch)
            *ppv = static_cast<IMediaControl*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_cRef; }
    // Reaching zero deletes nothing. Whoever holds a pointer to this object must let go of it
    // before the fixture resets recording.
    ULONG STDMETHODCALLTYPE Release() override { return --m_cRef; }

    // IFilterGraph
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* f, LPCWSTR name) override { return m_Graph->AddFilter(f, name); }
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* f) override {
        // No expected list has this entry, so a worker that removed a filter would fail the exact
        // comparison.
        Record("RemoveFilter");
        return m_Graph->RemoveFilter(f);
    }
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** e) override { return m_Graph->EnumFilters(e); }
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** f) override {
        // Written down before the call, so a lookup that finds nothing is in the log too; the test
        // with the demultiplexer under another name relies on this.
        Record("FindFilterByName " + Narrow(name));
        return m_Graph->FindFilterByName(name, f);
    }
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override {
        // For the demultiplexer's audio pin and the audio renderer the entry reads "ConnectDirect
        // Vexo Demux.Audio audio.In", output first.
        Record("ConnectDirect " + PinName(out) + " " + PinName(in));
        return m_Graph->ConnectDirect(out, in, mt);
    }
    HRESULT STDMETHODCALLTYPE Reconnect(IPin* pin) override { return m_Graph->Reconnect(pin); }
    HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) override {
        // The graph's Disconnect breaks one end only, so undoing one connection takes two calls
        // and leaves two entries, one for each pin.
        Record("Disconnect " + PinName(pin));
        return m_Graph->Disconnect(pin);
    }
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return m_Graph->SetDefaultSyncSource(); }
    // IGraphBuilder
    HRESULT STDMETHODCALLTYPE Connect(IPin* out, IPin* in) override {
        // Connect may put further filters in between, unlike ConnectDirect. It has its own entry,
        // so that a restart using it would not match the lists.
        Record("Connect " + PinName(out) + " " + PinName(in));
        return m_Graph->Connect(out, in);
    }
    HRESULT STDMETHODCALLTYPE Render(IPin* out) override { return m_Graph->Render(out); }
    HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR list) override {
        return m_Graph->RenderFile(file, list);
    }
    HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** f) override {
        return m_Graph->AddSourceFilter(file, name, f);
    }
    HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR file) override { return m_Graph->SetLogFile(file); }
    HRESULT STDMETHODCALLTYPE Abort() override { return m_Graph->Abort(); }
    HRESULT STDMETHODCALLTYPE ShouldOperationContinue() override { return m_Graph->ShouldOperationContinue(); }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return m_Control->GetTypeInfoCount(n); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override {
        return m_Control->GetTypeInfo(i, l, t);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
        return m_Control->GetIDsOfNames(r, n, c, l, d);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e,
                                     UINT* a) override {
        return m_Control->Invoke(d, r, l, f, p, v, e, a);
    }
    // IMediaControl
    HRESULT STDMETHODCALLTYPE Run() override {
        Record("Run");
        return m_Control->Run();
    }
    HRESULT STDMETHODCALLTYPE Pause() override {
        Record("Pause");
        return m_Control->Pause();
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        Record("Stop");
        // The made-up failure returns before the wrapped graph is asked, so that graph keeps
        // running, yet the attempt is in the log.
        return m_bFailStop.load() ? E_FAIL : m_Control->Stop();
    }
    // Passed on without an entry, so the expected lists need not say whether or how often the
    // state is asked.
    HRESULT STDMETHODCALLTYPE GetState(LONG ms, OAFilterState* s) override { return m_Control->GetState(ms, s); }
    HRESULT STDMETHODCALLTYPE RenderFile(BSTR file) override { return m_Control->RenderFile(file); }
    HRESULT STDMETHODCALLTYPE AddSourceFilter(BSTR file, IDispatch** d) override {
        return m_Control->AddSourceFilter(file, d);
    }
    HRESULT STDMETHODCALLTYPE get_FilterCollection(IDispatch** d) override {
        return m_Control->get_FilterCollection(d);
    }
    HRESULT STDMETHODCALLTYPE get_RegFilterCollection(IDispatch** d) override {
        return m_Control->get_RegFilterCollection(d);
    }
    HRESULT STDMETHODCALLTYPE StopWhenReady() override { return m_Control->StopWhenReady(); }

private:
    // The text is complete before the lock is taken: PinName calls into filters, and those calls
    // must not run with the log locked.
    void Record(std::string call) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Calls.push_back(std::move(call));
    }

    ComPtr<IGraphBuilder> m_Graph;
    ComPtr<IMediaControl> m_Control;
    std::atomic<ULONG> m_cRef{1};
    // Atomic, because the test sets it on its own thread and Stop reads it on the worker's.
    std::atomic<bool> m_bFailStop{false};
    std::mutex m_Lock;
    std::vector<std::string> m_Calls;
};

// Returns an empty pointer when the decoder can't be made. Chain then joins the renderer straight
// to the demultiplexer, and the expected list with the decoder's pins no longer matches.
ComPtr<IBaseFilter> MakeMpegDecoder() {
    HRESULT hr = S_OK;
    CUnknown* unknown = doubles::CTestDecoder::CreateMpegAudio(nullptr, &hr);
    if (!unknown) return {};
    // The base classes give a new object a count of zero, so own holds it while IBaseFilter is
    // asked for; after that the returned pointer keeps it alive. The cast relies on
    // INonDelegatingUnknown having the same method layout as IUnknown.
    const ComPtr<IUnknown> own(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(unknown)));
    ComPtr<IBaseFilter> filter;
    own.as(filter);
    return filter;
}

// The order of use is OpenNamed, then Chain for each output pin, then a worker on the recording
// graph, either through RestartOnce or made by the test itself.
class RestartWorkerTest : public DemuxGraph {
protected:
    // The demultiplexer under its registered name (unless named otherwise), without a worker of its own.
    void OpenNamed(const std::string& path, const wchar_t* name = kDemuxName) {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         graph.putVoid()));
        graph.as(control);
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         source.putVoid()));
        ComPtr<IFileSourceFilter> file;
        ASSERT_EQ(S_OK, source.as(file));
        // The reader learns its stream from Load, so this comes before its output pin is
        // connected.
        ASSERT_EQ(S_OK, file->Load(Wide(path).c_str(), nullptr));
        demux = Demux::Make();
        ASSERT_TRUE(demux.filter);
        // Leaves the test's worker as the one that restarts, so that the calls go through the
        // recording graph.
        demux.object->SetRestartOnTitleChange(false);
        ASSERT_EQ(S_OK, graph->AddFilter(source.get(), L"source"));
        ASSERT_EQ(S_OK, graph->AddFilter(demux.filter.get(), name));
        // Pin 0 is the demultiplexer's input; the outputs follow as 1 for video, 2 for audio and 3
        // for subtitles.
        ASSERT_EQ(S_OK, graph->ConnectDirect(pinByDirection(source.get(), PINDIR_OUTPUT).get(),
                                             pinByNumber(demux.filter.get(), 0).get(), nullptr));
        recording = std::make_unique<RecordingGraph>(graph);
    }

    // A renderer named name on the pin; through a decoder in between when one is given.
    void Chain(int pinNumber, const wchar_t* name, ComPtr<IBaseFilter> decoder = {}) {
        CRecordingRenderer* renderer = nullptr;
        ComPtr<IBaseFilter> filter = CRecordingRenderer::Create({}, &renderer);
        ASSERT_TRUE(filter);
        // The video renderer reports the video decoder's class. No expected list has an entry for
        // this chain.
        if (pinNumber == 1) renderer->SetClassID(CLSID_VexoVideoDecoder);
        ASSERT_EQ(S_OK, graph->AddFilter(filter.get(), name));
        IPin* out = static_cast<IPin*>(demux.object->OutputPin(pinNumber));
        // With a decoder the chain has two connections: the demultiplexer to the decoder, then,
        // with out moved on to the decoder's output, the decoder to the renderer. Without one,
        // only the last connection is made.
        if (decoder) {
            ASSERT_EQ(S_OK, graph->AddFilter(decoder.get(), L"decoder"));
            ASSERT_EQ(S_OK, graph->ConnectDirect(out, pinByDirection(decoder.get(), PINDIR_INPUT).get(), nullptr));
            out = pinByDirection(decoder.get(), PINDIR_OUTPUT).get();
            renderers.push_back(decoder);
        }
        ASSERT_EQ(S_OK, graph->ConnectDirect(out, pinByDirection(filter.get(), PINDIR_INPUT).get(), nullptr));
        renderers.push_back(filter);
    }

    // One restart on the recording graph, running unless told otherwise; the calls it made.
    std::vector<std::string> RestartOnce(IBaseFilter* own = nullptr, OAFilterState state = State_Running) {
        // The state is set on the wrapped graph, so this Run is not in the log. For State_Stopped
        // neither branch applies, as a newly built graph is already stopped.
        if (state == State_Running) {
            EXPECT_EQ(S_OK, control->Run());
        }
        if (state == State_Paused) {
            // Pause may succeed with S_FALSE while the graph is still on its way to the state, so
            // any success will do.
            EXPECT_TRUE(SUCCEEDED(control->Pause()));
        }
        auto worker = std::make_shared<RestartWorker>(static_cast<IGraphBuilder*>(recording.get()), own);
        EXPECT_EQ(S_OK, worker->Start());
        worker->Signal();
        // A worker that finds no demultiplexer ends without counting a restart; waiting for the
        // count alone would then run into the timeout.
        EXPECT_TRUE(WaitUntil([&] { return worker->Restarts() == 1 || !worker->IsRunning(); }));
        // S_OK is expected even when the thread has already ended by itself. The log is read after
        // this, when the worker no longer runs.
        EXPECT_EQ(S_OK, worker->Stop());
        return recording->Calls();
    }

    // The recording graph holds the graph: it goes first, so that the fixture finds every object gone.
    void TearDown() override {
        recording.reset();
        DemuxGraph::TearDown();
    }

    std::unique_ptr<RecordingGraph> recording;
};

TEST_F(RestartWorkerTest, DisconnectsAndConnectsTheAudioAndSubtitleChainsInOrder) {
    struct Case {
        const char* name;
        FilePlan plan;
        bool audioDecoder;
        std::vector<std::string> expected;
    };
    FilePlan twoAudio;
    twoAudio.audio = {AudioKind::Mpeg, AudioKind::Pcm};
    FilePlan withSubtitles;
    withSubtitles.subtitleFrames = {0, 10};
    // One Stop and one Run enclose all the work. The decoder case has two connections, so four
    // disconnections and two connections. The subtitle case does the audio chain alone (two and
    // one), then audio and subtitles together (four and two), which makes twelve entries with
    // Stop, FindFilterByName and Run.
    const Case cases[] = {
        {"video and audio through a decoder",
         twoAudio,
         true,
         {"Stop", "FindFilterByName Vexo Demux",
          // Input pin before output pin, in the chain's order; then the connections in the same order.
          "Disconnect decoder.XForm In", "Disconnect Vexo Demux.Audio", "Disconnect audio.In",
          "Disconnect decoder.XForm Out", "ConnectDirect Vexo Demux.Audio decoder.XForm In",
          "ConnectDirect decoder.XForm Out audio.In", "Run"}},
        {"video, audio and subtitles",
         withSubtitles,
         false,
         {"Stop", "FindFilterByName Vexo Demux", "Disconnect audio.In", "Disconnect Vexo Demux.Audio",
          "ConnectDirect Vexo Demux.Audio audio.In",
          // The audio chain again, with the subtitle chain.
          "Disconnect audio.In", "Disconnect Vexo Demux.Audio", "Disconnect subtitle.In",
          "Disconnect Vexo Demux.Subtitle", "ConnectDirect Vexo Demux.Audio audio.In",
          "ConnectDirect Vexo Demux.Subtitle subtitle.In", "Run"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenNamed(WriteFile("order", c.plan));
        Chain(1, L"video");
        Chain(2, L"audio", c.audioDecoder ? MakeMpegDecoder() : ComPtr<IBaseFilter>{});
        // The count includes the input pin: video and audio give 3, and a subtitle output makes it
        // 4.
        if (demux.object->GetPinCount() > 3) Chain(3, L"subtitle");
        // The whole lists are compared, so an extra call, such as one on a video pin, fails as
        // surely as a missing one.
        EXPECT_EQ(c.expected, RestartOnce());
        // Every chain is connected again; the video chain was never touched.
        for (int n = 1; n < demux.object->GetPinCount(); ++n)
            EXPECT_TRUE(demux.object->OutputPin(n)->IsConnected()) << n;
        // The framework calls these once for the whole test. The SetUp after the last case leaves
        // a fresh fixture for the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(RestartWorkerTest, WithoutADemultiplexerByItsNameTheWorkerUsesItsOwnFilterOrEnds) {
    FilePlan plan;
    plan.audio = {AudioKind::Mpeg, AudioKind::Pcm};
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "own filter" : "no filter");
        OpenNamed(WriteFile("noname", plan), L"demux");
        Chain(1, L"video");
        Chain(2, L"audio");
        // The demultiplexer is in the graph as "demux", so the search for "Vexo Demux" fails and
        // the filter given to the worker decides what happens.
        const std::vector<std::string> calls = RestartOnce(own ? demux.filter.get() : nullptr);
        if (own) {
            const std::vector<std::string> expected = {"Stop",
                                                       "FindFilterByName Vexo Demux",
                                                       "Disconnect audio.In",
                                                       "Disconnect demux.Audio",
                                                       "ConnectDirect demux.Audio audio.In",
                                                       "Run"};
            EXPECT_EQ(expected, calls);
        } else {
            // The graph runs again as it was, and the thread ends.
            const std::vector<std::string> expected = {"Stop", "FindFilterByName Vexo Demux", "Run"};
            EXPECT_EQ(expected, calls);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(RestartWorkerTest, TheGraphIsLeftInTheStateItWasIn) {
    struct Case {
        OAFilterState state;
        const char* last;
    };
    // last is the final entry in the log. A stopped graph gets neither Run nor Pause afterwards,
    // so there the log ends with the connection.
    const Case cases[] = {
        {State_Running, "Run"}, {State_Paused, "Pause"}, {State_Stopped, "ConnectDirect Vexo Demux.Audio audio.In"}};
    FilePlan plan;
    plan.audio = {AudioKind::Mpeg, AudioKind::Pcm};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        OpenNamed(WriteFile("state", plan));
        Chain(1, L"video");
        Chain(2, L"audio");
        const std::vector<std::string> calls = RestartOnce(nullptr, c.state);
        // Stops the test here if nothing was recorded, since back() needs an entry.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(c.last, calls.back());
        // Not a valid state, so a GetState that wrote nothing would fail the comparison.
        OAFilterState after = -1;
        // Waits up to a second, because a graph reaches paused or running some time after the call
        // returns.
        EXPECT_TRUE(SUCCEEDED(control->GetState(1000, &after)));
        EXPECT_EQ(c.state, after);
        TearDown();
        SetUp();
    }
}

TEST_F(RestartWorkerTest, AGraphThatRefusesToStopEndsTheThreadAndAStartRunsTheRestartLater) {
    FilePlan plan;
    plan.audio = {AudioKind::Mpeg, AudioKind::Pcm};
    OpenNamed(WriteFile("refuse", plan));
    Chain(1, L"video");
    Chain(2, L"audio");
    ASSERT_EQ(S_OK, control->Run());
    recording->FailStop(true);
    auto worker = std::make_shared<RestartWorker>(static_cast<IGraphBuilder*>(recording.get()), nullptr);
    ASSERT_EQ(S_OK, worker->Start());
    worker->Signal();
    ASSERT_TRUE(WaitUntil([&] { return !worker->IsRunning(); }));
    // The worker gives up at the refused Stop: it searches for nothing, disconnects nothing and
    // has no Run to make, as the graph never stopped.
    EXPECT_EQ(std::vector<std::string>{"Stop"}, recording->Calls());
    EXPECT_EQ(0u, worker->Restarts());
    // Not idle although the thread is gone: the request was not carried out and is still pending.
    EXPECT_FALSE(worker->Idle());

    // The ended thread is not taken for a running one: Start makes a new one, which does what was asked.
    recording->FailStop(false);
    // There is no second Signal; the pending request alone must cause the restart.
    ASSERT_EQ(S_OK, worker->Start());
    // The restart is counted before the worker reads as idle again: wait for idle, then read the count.
    EXPECT_TRUE(WaitUntil([&] { return worker->Idle(); }));
    EXPECT_EQ(1u, worker->Restarts());
    EXPECT_EQ(S_OK, worker->Stop());
    // The first Stop ended the worker, so the second has nothing to do and says so with S_FALSE.
    EXPECT_EQ(S_FALSE, worker->Stop());
    // The refused Stop never reached the wrapped graph, so it was still running when the second
    // thread began, and running is the state to return to.
    EXPECT_EQ("Run", recording->Calls().back());
}

TEST_F(RestartWorkerTest, AWorkerStoppedWhileWaitingEndsAndIgnoresSignalsUntilStartedAgain) {
    FilePlan plan;
    plan.audio = {AudioKind::Mpeg, AudioKind::Pcm};
    OpenNamed(WriteFile("idle", plan));
    Chain(1, L"video");
    Chain(2, L"audio");
    ASSERT_EQ(S_OK, control->Run());
    auto worker = std::make_shared<RestartWorker>(static_cast<IGraphBuilder*>(recording.get()), nullptr);
    // Stopping a worker that was never started succeeds with S_FALSE, the same answer as for a
    // second Stop.
    EXPECT_EQ(S_FALSE, worker->Stop());
    ASSERT_EQ(S_OK, worker->Start());
    ASSERT_EQ(S_OK, worker->Start());  // already running: no second thread
    EXPECT_TRUE(worker->IsRunning());
    // Nothing was signalled, so the thread is waiting, and Stop has to end it from there.
    EXPECT_EQ(S_OK, worker->Stop());
    EXPECT_FALSE(worker->IsRunning());
    // With no thread to act on it, the signal makes no calls on the graph but is kept: Idle turns
    // false, and the Start below carries out the one restart without another Signal.
    worker->Signal();
    EXPECT_TRUE(recording->Calls().empty());
    EXPECT_FALSE(worker->Idle());
    ASSERT_EQ(S_OK, worker->Start());
    EXPECT_TRUE(WaitUntil([&] { return worker->Restarts() == 1; }));
    EXPECT_EQ(S_OK, worker->Stop());
}

}  // namespace
}  // namespace vexo::test
