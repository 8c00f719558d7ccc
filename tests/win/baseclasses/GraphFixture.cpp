/*
 * Creates the filter graph used by the tests, links source, transform and renderer directly, and
 * takes them apart again. BuildChain has to succeed before ConnectChain, which connects pins of
 * filters already added to the graph. Pause and Run wait for the state change to settle, so tests
 * can check filter states straight afterwards. A separate probe checks whether an allocator has
 * all its buffers back.
 */
#include "GraphFixture.h"

#include "demux/GraphUtility.h"

namespace vexo::test {

namespace {

constexpr DWORD kStateTimeoutMs = 5000;

}  // namespace

// On failure the returned Graph has null members; BuildChain checks builder and seeking before
// using them.
Graph Graph::Make() {
    Graph g;
    if (FAILED(
            CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, g.builder.putVoid())))
        return g;
    g.builder.as(g.control);
    g.builder.as(g.seeking);
    return g;
}

FILTER_STATE Graph::State() {
    // -1 is none of the filter states, so a GetState that writes nothing cannot pass for a real
    // one.
    OAFilterState state = -1;
    control->GetState(kStateTimeoutMs, &state);
    return static_cast<FILTER_STATE>(state);
}

HRESULT Graph::Pause() {
    HRESULT hr = control->Pause();
    // Pause may return success while the change is still under way; State is called for its wait,
    // and its result is not needed.
    if (SUCCEEDED(hr)) State();
    return hr;
}

HRESULT Graph::Run() {
    HRESULT hr = control->Run();
    if (SUCCEEDED(hr)) State();
    return hr;
}

HRESULT Graph::Stop() { return control->Stop(); }

HRESULT ConnectDirect(Graph& graph, IBaseFilter* from, IBaseFilter* to, const AM_MEDIA_TYPE* mt) {
    ComPtr<IPin> out = pinByDirection(from, PINDIR_OUTPUT);
    ComPtr<IPin> in = pinByDirection(to, PINDIR_INPUT);
    if (!out || !in) return E_FAIL;
    return graph.builder->ConnectDirect(out.get(), in.get(), mt);
}

void ChainTest::BuildChain(PushSourceOptions options, CTestTransform* transform,
                           std::vector<CMediaType> rendererTypes) {
    // Taken into the owning pointer first, so that an ASSERT returning early below still leaves
    // the transform for TearDown to release.
    transformFilter = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(transform));
    if (options.types.empty()) options.types = {VideoType(kSubtypeIn)};
    graph = Graph::Make();
    ASSERT_TRUE(graph.builder && graph.seeking);
    sourceFilter = CPushSource::Create(std::move(options), &source);
    rendererFilter = CRecordingRenderer::Create(std::move(rendererTypes), &renderer);
    ASSERT_TRUE(sourceFilter && rendererFilter);
    AddChain();
}

void ChainTest::AddChain() {
    ASSERT_EQ(S_OK, graph.Add(sourceFilter.get(), L"source"));
    ASSERT_EQ(S_OK, graph.Add(transformFilter.get(), L"transform"));
    ASSERT_EQ(S_OK, graph.Add(rendererFilter.get(), L"renderer"));
}

void ChainTest::ConnectChain() {
    // The transform's input goes first, since what its output can offer generally depends on the
    // type agreed there.
    ASSERT_EQ(S_OK, ConnectDirect(graph, sourceFilter.get(), transformFilter.get()));
    ASSERT_EQ(S_OK, ConnectDirect(graph, transformFilter.get(), rendererFilter.get()));
}

void ChainTest::TearDown() {
    // The graph stops while its filters still exist. control is null if creation failed or the
    // test already released the graph.
    if (graph.control) graph.Stop();
    graph = {};
    sourceFilter.reset();
    transformFilter.reset();
    rendererFilter.reset();
    source = nullptr;
    renderer = nullptr;
    ComTest::TearDown();
}

::testing::AssertionResult AllBuffersFree(IMemAllocator* allocator) {
    ALLOCATOR_PROPERTIES props = {};
    HRESULT hr = allocator->GetProperties(&props);
    if (FAILED(hr)) return ::testing::AssertionFailure() << "GetProperties failed: 0x" << std::hex << hr;
    // A sample still out keeps the allocator from taking new properties.
    ALLOCATOR_PROPERTIES actual = {};
    hr = allocator->SetProperties(&props, &actual);
    if (FAILED(hr)) return ::testing::AssertionFailure() << "SetProperties: 0x" << std::hex << hr;
    hr = allocator->Commit();
    if (FAILED(hr)) return ::testing::AssertionFailure() << "Commit: 0x" << std::hex << hr;
    // Samples are kept until the loop ends so that each GetBuffer must find another buffer;
    // released at once, one free buffer could satisfy every request.
    std::vector<ComPtr<IMediaSample>> samples;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    for (long i = 0; i < actual.cBuffers; ++i) {
        ComPtr<IMediaSample> sample;
        hr = allocator->GetBuffer(sample.put(), nullptr, nullptr, AM_GBF_NOWAIT);
        if (FAILED(hr)) {
            result = ::testing::AssertionFailure()
                     << "buffer " << i << " of " << actual.cBuffers << " is still held (0x" << std::hex << hr << ")";
            break;
        }
        samples.push_back(std::move(sample));
    }
    // The samples go back before Decommit, leaving the allocator decommitted with nothing
    // outstanding.
    samples.clear();
    allocator->Decommit();
    return result;
}

std::vector<GUID> FilterClasses(IGraphBuilder* graph) {
    std::vector<GUID> classes;
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.put()))) return classes;
    for (;;) {
        ComPtr<IBaseFilter> filter;
        if (filters->Next(1, filter.put(), nullptr) != S_OK) break;
        // A filter whose GetClassID fails is still listed, as GUID_NULL, if the call wrote
        // nothing.
        CLSID clsid = GUID_NULL;
        filter->GetClassID(&clsid);
        classes.push_back(clsid);
    }
    return classes;
}

std::wstring TestModulePath() { return WindowsPath(VEXO_TEST_MODULE_PATH); }

}  // namespace vexo::test
