// Shared helpers for tests in Wine's filter graph: graph building, the source-transform-renderer chain, and
// the probes that tell whether an allocator has every buffer back.
#pragma once

#include "PushSource.h"
#include "RecordingRenderer.h"
#include "TestTransform.h"
#include "TestTypes.h"
#include "win/support/ComModuleSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::test {

// The doubles every graph test names.
using doubles::CPushSource;
using doubles::CRecordingRenderer;
using doubles::CTestTransform;
using doubles::kSubtypeIn;
using doubles::kSubtypeOut;
using doubles::PushSourceOptions;
using doubles::VideoType;

struct Graph {
    ComPtr<IGraphBuilder> builder;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaSeeking> seeking;

    // A new graph from the platform's graph manager; empty pointers when that fails.
    static Graph Make();
    HRESULT Add(IBaseFilter* filter, const wchar_t* name) { return builder->AddFilter(filter, name); }
    // The state once the transition has completed.
    FILTER_STATE State();
    HRESULT Pause();
    HRESULT Run();
    HRESULT Stop();
};

HRESULT ConnectDirect(Graph& graph, IBaseFilter* from, IBaseFilter* to, const AM_MEDIA_TYPE* mt = nullptr);

// A source, a transform and a renderer in one graph; the graph stops and goes before the filters do.
class ChainTest : public ComTest {
protected:
    // A new graph with a push source of the options (offering the transform's input type when they name
    // none), the transform, which it takes, and a recording renderer accepting the types (any when none);
    // the three added as AddChain adds them, not connected.
    void BuildChain(PushSourceOptions options, CTestTransform* transform, std::vector<CMediaType> rendererTypes);
    void AddChain();      // the three filters under the names "source", "transform" and "renderer"
    void ConnectChain();  // source to transform to renderer
    void TearDown() override;

    Graph graph;
    ComPtr<IBaseFilter> sourceFilter, transformFilter, rendererFilter;
    CPushSource* source = nullptr;
    CRecordingRenderer* renderer = nullptr;
};

// Every buffer of the allocator can be had again at once: nothing still holds one of its samples.
// Commits the allocator for the probe and decommits it after.
::testing::AssertionResult AllBuffersFree(IMemAllocator* allocator);

// The test filters' class ids in the graph, in the graph's order.
std::vector<GUID> FilterClasses(IGraphBuilder* graph);

// The test module beside the test binary, as a Windows path.
std::wstring TestModulePath();

}  // namespace vexo::test
