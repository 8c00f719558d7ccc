/*
 * Checks the helpers that count and pick a filter's pins, find the filter at the other end of a
 * connection and search a graph for an interface, using stock filters in a real graph. The fixture
 * builds and connects the graph for each test, and the tests work out the expected answers from
 * fixed tables or their own enumeration. Most of them also compare reference counts from before
 * and after the calls, because the helpers differ in ownership: pins and found interfaces come
 * with a reference for the caller, a connected filter comes without one.
 */
#include "demux/GraphUtility.h"

#include <dshow.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vexo {
namespace {

// Stock filters that mingw-w64's headers do not declare.
const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const CLSID kSampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

// The count of references on an object, read without changing it.
ULONG references(IUnknown* object) {
    // Release returns the count that remains, which is the count before AddRef. The object must
    // not be null, and the number means something only while nobody else takes or drops
    // references.
    object->AddRef();
    return object->Release();
}

// Two interface pointers to one COM object may differ in value; only the pointers answered for
// IID_IUnknown are bound to be equal. Two nulls count as the same object, which lets the rows that
// expect nothing use the same check.
bool sameObject(IUnknown* a, IUnknown* b) {
    ComPtr<IUnknown> ua, ub;
    if (a == nullptr || b == nullptr) return a == b;
    a->QueryInterface(IID_IUnknown, ua.putVoid());
    b->QueryInterface(IID_IUnknown, ub.putVoid());
    return ua == ub;
}

std::wstring pinName(IPin* pin) {
    PIN_INFO info;
    if (FAILED(pin->QueryPinInfo(&info))) return L"?";
    // QueryPinInfo hands out a reference on the owning filter. The temporary takes it over and
    // drops it at once; without this each call would leak one and upset the counts the tests
    // compare.
    ComPtr<IBaseFilter>::adopt(info.pFilter);
    return info.achName;
}

template <typename T>
ComPtr<T> create(REFCLSID clsid) {
    ComPtr<T> object;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. On failure the result is empty, which SetUp checks for its own objects.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(T), object.putVoid()), S_OK);
    return object;
}

// Wine's real graph: file reader -> sample grabber -> null renderer, both links connected, and a second null
// renderer outside the graph whose pin stays unconnected.
class GraphUtilityTest : public testing::Test {
protected:
    // Everything in the suite runs in the multithreaded apartment. The COM objects belong to the
    // single test objects and so are gone before CoUninitialize.
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }

    void SetUp() override {
        graph = create<IGraphBuilder>(CLSID_FilterGraph);
        reader = create<IBaseFilter>(CLSID_AsyncReader);
        grabber = create<IBaseFilter>(kSampleGrabber);
        renderer = create<IBaseFilter>(kNullRenderer);
        // Deliberately not added to the graph below: it supplies the unconnected pin and must not
        // turn up in a search of the graph.
        loneRenderer = create<IBaseFilter>(kNullRenderer);
        ASSERT_TRUE(graph && reader && grabber && renderer && loneRenderer);
        ASSERT_EQ(graph->AddFilter(reader.get(), L"Reader"), S_OK);
        ASSERT_EQ(graph->AddFilter(grabber.get(), L"Grabber"), S_OK);
        ASSERT_EQ(graph->AddFilter(renderer.get(), L"Renderer"), S_OK);

        wchar_t path[MAX_PATH];
        ASSERT_NE(GetTempPathW(MAX_PATH, path), 0u);
        // One file per test: a reader that a faulty test leaks keeps its file open.
        const char* test = testing::UnitTest::GetInstance()->current_test_info()->name();
        file = std::wstring(path) + std::wstring(test, test + std::strlen(test)) + L".bin";
        HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        const char bytes[1024] = {};
        DWORD written = 0;
        WriteFile(handle, bytes, sizeof bytes, &written, nullptr);
        CloseHandle(handle);
        ComPtr<IFileSourceFilter> source;
        ASSERT_EQ(reader.as(source), S_OK);
        // Must come before the links are made: the reader has no output pin until it has loaded a
        // file.
        ASSERT_EQ(source->Load(file.c_str(), nullptr), S_OK);

        // Pin 0 of the grabber is its input and pin 1 its output. The null media type leaves the
        // choice of format to the pins.
        ASSERT_EQ(graph->ConnectDirect(nthPin(reader, 0).get(), nthPin(grabber, 0).get(), nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(nthPin(grabber, 1).get(), nthPin(renderer, 0).get(), nullptr), S_OK);
    }

    void TearDown() override {
        // TearDown runs even when SetUp stopped at a failed assertion, so there may be no graph.
        // Removing a filter also breaks its connections, so the filters no longer hold each other
        // through their pins.
        if (graph) {
            for (IBaseFilter* filter : {reader.get(), grabber.get(), renderer.get()}) graph->RemoveFilter(filter);
        }
        DeleteFileW(file.c_str());
    }

    // The test's own walk over a filter's pins, independent of the functions under test.
    static ComPtr<IPin> nthPin(const ComPtr<IBaseFilter>& filter, int n) {
        ComPtr<IEnumPins> pins;
        filter->EnumPins(pins.put());
        ComPtr<IPin> pin;
        for (int i = 0; i <= n; ++i) {
            // Reached when the filter has n pins or fewer; the result is then empty.
            if (pins->Next(1, pin.put(), nullptr) != S_OK) return {};
        }
        return pin;
    }

    // Gives the base interface that the search takes, without a reference of its own.
    IFilterGraph* filterGraph() const { return graph.get(); }

    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> reader, grabber, renderer, loneRenderer;
    std::wstring file;
};

struct PinRow {
    const char* filter;
    std::vector<std::pair<std::wstring, PIN_DIRECTION>> pins;  // in enumeration order
};

TEST_F(GraphUtilityTest, PinQueriesFollowTheEnumerationOrder) {
    ComPtr<IBaseFilter> unloaded = create<IBaseFilter>(CLSID_AsyncReader);  // has no pin before it loads a file
    // The last row has no filter at all: the queries must accept null and answer with zero pins
    // and no pin.
    const std::pair<PinRow, IBaseFilter*> rows[] = {
        {{"reader", {{L"Output", PINDIR_OUTPUT}}}, reader.get()},
        {{"grabber", {{L"Input", PINDIR_INPUT}, {L"Output", PINDIR_OUTPUT}}}, grabber.get()},
        {{"renderer", {{L"In", PINDIR_INPUT}}}, renderer.get()},
        {{"unloaded reader", {}}, unloaded.get()},
        {{"none", {}}, nullptr},
    };
    for (const auto& [row, filter] : rows) {
        SCOPED_TRACE(row.filter);
        const int count = static_cast<int>(row.pins.size());
        // Counted before the first query and compared at the end of the row, when every pin
        // returned has gone out of scope.
        const ULONG before = filter ? references(filter) : 0;

        EXPECT_EQ(pinCount(filter), count);
        for (int n = 0; n < count; ++n) {
            ComPtr<IPin> pin = pinByNumber(filter, n);
            ASSERT_TRUE(pin) << n;
            EXPECT_EQ(pinName(pin.get()), row.pins[n].first) << n;
        }
        // Numbers start at 0, so the count itself is the first invalid one: the grabber has pins 0
        // and 1, and 2 must give nothing.
        EXPECT_FALSE(pinByNumber(filter, count)) << "n equal to the pin count";
        EXPECT_FALSE(pinByNumber(filter, -1));

        for (PIN_DIRECTION direction : {PINDIR_INPUT, PINDIR_OUTPUT}) {
            std::wstring expected;
            for (const auto& [name, pinDirection] : row.pins) {
                // Only the first pin of the direction counts. The name stays empty when there is
                // none, as for the reader's input, and then no pin may come back.
                if (pinDirection == direction && expected.empty()) expected = name;
            }
            ComPtr<IPin> pin = pinByDirection(filter, direction);
            EXPECT_EQ(pin ? pinName(pin.get()) : L"", expected) << "direction " << direction;
        }

        // Each enumerator and each pin passed over holds the filter; all must be gone again.
        if (filter) {
            EXPECT_EQ(references(filter), before);
        }
    }
}

TEST_F(GraphUtilityTest, PinResultsHoldAReferenceForTheCaller) {
    const ULONG before = references(grabber.get());
    ComPtr<IPin> byNumber = pinByNumber(grabber.get(), 1);
    ComPtr<IPin> byDirection = pinByDirection(grabber.get(), PINDIR_OUTPUT);
    ASSERT_TRUE(byNumber && byDirection);
    EXPECT_TRUE(sameObject(byNumber.get(), byDirection.get()));
    // Both calls return the same output pin, yet each result holds its own reference, so the
    // filter's count rises by two and not by one.
    EXPECT_EQ(references(grabber.get()), before + 2) << "Wine's pins count their references on the filter";
    byNumber.reset();
    byDirection.reset();
    EXPECT_EQ(references(grabber.get()), before);
}

TEST_F(GraphUtilityTest, ConnectedFilterIsThePeersOwnerAndBorrowed) {
    struct Row {
        const char* pin;
        IPin* pinPointer;
        IBaseFilter* expected;
    };
    // These pins are taken before any count and held to the end, so the references they keep on
    // their filters are the same in both measurements.
    ComPtr<IPin> readerOut = nthPin(reader, 0), grabberIn = nthPin(grabber, 0), grabberOut = nthPin(grabber, 1),
                 rendererIn = nthPin(renderer, 0), lonePin = nthPin(loneRenderer, 0);
    const Row rows[] = {
        {"reader output", readerOut.get(), grabber.get()},    {"grabber input", grabberIn.get(), reader.get()},
        {"grabber output", grabberOut.get(), renderer.get()}, {"renderer input", rendererIn.get(), grabber.get()},
        {"unconnected pin", lonePin.get(), nullptr},          {"no pin", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pin);
        std::vector<ULONG> before;
        for (IBaseFilter* filter : {reader.get(), grabber.get(), renderer.get(), loneRenderer.get()}) {
            before.push_back(references(filter));
        }

        // A filter that no row expects, so a result left unwritten cannot pass for a right answer.
        IBaseFilter* found = loneRenderer.get();  // must be overwritten, also on failure
        const HRESULT hr = connectedFilter(row.pinPointer, &found);
        // An unconnected pin and a null pin fail alike, with E_FAIL and a null result.
        EXPECT_EQ(hr, row.expected ? S_OK : E_FAIL);
        EXPECT_EQ(found, row.expected);

        std::vector<ULONG> after;
        for (IBaseFilter* filter : {reader.get(), grabber.get(), renderer.get(), loneRenderer.get()}) {
            after.push_back(references(filter));
        }
        // Equal counts also show that the caller gets no reference: the filter found must be kept
        // alive by someone else and must not be released by the caller.
        EXPECT_EQ(after, before) << "the peer, its pin information and the filter are all released";
    }
}

TEST_F(GraphUtilityTest, FindInterfaceTakesTheFirstFilterThatAnswers) {
    // Wine enumerates the filter added last first; the query must follow EnumFilters, whatever its order.
    ComPtr<IBaseFilter> firstEnumerated;
    {
        ComPtr<IEnumFilters> filters;
        ASSERT_EQ(graph->EnumFilters(filters.put()), S_OK);
        ASSERT_EQ(filters->Next(1, firstEnumerated.put(), nullptr), S_OK);
    }
    struct Row {
        const char* name;
        IID iid;
        IBaseFilter* expected;
    };
    // Each interface picks out a different result: the first filter enumerated, one particular
    // filter, or none. The two single-owner rows show that the search goes past filters that
    // refuse the interface.
    const Row rows[] = {
        {"answered by all", IID_IBaseFilter, firstEnumerated.get()},
        {"answered by the reader only", IID_IFileSourceFilter, reader.get()},
        {"answered by the renderer only", IID_IMediaSeeking, renderer.get()},
        {"answered by none", IID_IVideoWindow, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ULONG graphBefore = references(graph.get());
        const ULONG expectedBefore = row.expected ? references(row.expected) : 0;

        void* out = this;  // must be overwritten, also on failure
        const bool found = findInterfaceInGraph(filterGraph(), row.iid, &out);
        EXPECT_EQ(found, row.expected != nullptr);
        // Takes over the reference the search returned, so that the reset below gives it back.
        // When nothing was found it adopts null.
        ComPtr<IUnknown> result = ComPtr<IUnknown>::adopt(static_cast<IUnknown*>(out));
        EXPECT_TRUE(sameObject(result.get(), row.expected));
        if (row.expected) {
            EXPECT_EQ(references(row.expected), expectedBefore + 1) << "one reference held for the caller";
        }
        result.reset();
        EXPECT_EQ(references(graph.get()), graphBefore) << "the filter enumerator is released";
        if (row.expected) {
            // Back to the starting count once the caller's reference is gone, so the search kept
            // none for itself.
            EXPECT_EQ(references(row.expected), expectedBefore);
        }
    }
}

TEST_F(GraphUtilityTest, FindInterfaceInNoGraphOrAnEmptyOne) {
    void* out = this;
    EXPECT_FALSE(findInterfaceInGraph(nullptr, IID_IBaseFilter, &out));
    EXPECT_EQ(out, nullptr);

    ComPtr<IFilterGraph> empty = create<IFilterGraph>(CLSID_FilterGraph);
    out = this;
    EXPECT_FALSE(findInterfaceInGraph(empty.get(), IID_IBaseFilter, &out));
    EXPECT_EQ(out, nullptr);

    // The typed form takes the interface from its template argument and returns an owning pointer.
    // It must find the same renderer as the search by IID_IMediaSeeking above.
    ComPtr<IMediaSeeking> seeking = findInterfaceInGraph<IMediaSeeking>(filterGraph());
    EXPECT_TRUE(sameObject(seeking.get(), renderer.get()));
}

}  // namespace
}  // namespace vexo
