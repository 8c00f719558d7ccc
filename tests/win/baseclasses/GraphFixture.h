// Shared helpers for tests in Wine's filter graph: COM for the test's thread, graph building, and the
// probes that tell whether an allocator has every buffer back.
#pragma once

#include "PushSource.h"
#include "RecordingRenderer.h"
#include "TestTransform.h"
#include "TestTypes.h"
#include "support/ComPtr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::test {

using vexo::ComPtr;

class ComTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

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
    void AddChain();      // the three filters under the names "source", "transform" and "renderer"
    void ConnectChain();  // source to transform to renderer
    void TearDown() override;

    Graph graph;
    ComPtr<IBaseFilter> sourceFilter, transformFilter, rendererFilter;
};

// Every buffer of the allocator can be had again at once: nothing still holds one of its samples.
// Commits the allocator for the probe and decommits it after.
::testing::AssertionResult AllBuffersFree(IMemAllocator* allocator);

// The test filters' class ids in the graph, in the graph's order.
std::vector<GUID> FilterClasses(IGraphBuilder* graph);

// The test module beside the test binary, as a Windows path.
std::wstring TestModulePath();

}  // namespace vexo::test
