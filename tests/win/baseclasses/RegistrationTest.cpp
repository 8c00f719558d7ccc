// The test module registered with regsvr32 in Wine's prefix: its class keys and mapper records, creation
// through CoCreateInstance, intelligent connection by merit, the class factory's rules and aggregation,
// and unregistration.
#include "GraphFixture.h"
#include "container/GraphUtility.h"

#include <algorithm>
#include <string>

namespace vexo::test {
namespace {

using doubles::CPushSource;
using doubles::CRecordingRenderer;
using doubles::kClsidTestTransformHigh;
using doubles::kClsidTestTransformLow;
using doubles::kSubtypeIn;
using doubles::kSubtypeOut;
using doubles::PushSourceOptions;
using doubles::VideoType;

// Runs regsvr32 on the test module; its exit code.
DWORD RunRegsvr32(bool unregister) {
    std::wstring command = L"regsvr32.exe /s ";
    if (unregister) command += L"/u ";
    command += L"\"" + TestModulePath() + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return GetLastError() | 0x80000000u;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

std::wstring ClassKey(const GUID& clsid) {
    WCHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

// A REG_SZ value of a key under HKEY_CLASSES_ROOT; nullopt when absent.
std::optional<std::wstring> ReadString(const std::wstring& key, const wchar_t* value) {
    WCHAR data[512] = {};
    DWORD size = sizeof(data) - sizeof(WCHAR);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

// Class ids the mapper finds for an input pin of the given type, highest merit first.
std::vector<GUID> MatchingFilters(const GUID& subtype) {
    std::vector<GUID> found;
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                mapper.putVoid())))
        return found;
    const GUID types[2] = {MEDIATYPE_Video, subtype};
    ComPtr<IEnumMoniker> monikers;
    if (mapper->EnumMatchingFilters(monikers.put(), 0, TRUE, MERIT_DO_NOT_USE + 1, TRUE, 1, types, nullptr, nullptr,
                                    FALSE, FALSE, 0, nullptr, nullptr, nullptr) != S_OK)
        return found;
    for (;;) {
        ComPtr<IMoniker> moniker;
        if (monikers->Next(1, moniker.put(), nullptr) != S_OK) break;
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.putVoid()))) continue;
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(bag->Read(L"CLSID", &v, nullptr)) && v.vt == VT_BSTR) {
            GUID clsid = GUID_NULL;
            CLSIDFromString(v.bstrVal, &clsid);
            found.push_back(clsid);
        }
        VariantClear(&v);
    }
    return found;
}

class RegistrationTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        ASSERT_EQ(0u, RunRegsvr32(false));
    }
    void TearDown() override {
        RunRegsvr32(true);
        ComTest::TearDown();
    }
};

TEST_F(RegistrationTest, RegisteredModuleIsCreatedThroughCoCreateInstanceAndUnregisteredAgain) {
    const std::wstring key = ClassKey(kClsidTestTransformHigh);
    EXPECT_EQ(L"Vexo Test Transform High", ReadString(key, nullptr).value_or(L"?"));
    EXPECT_EQ(TestModulePath(), ReadString(key + L"\\InprocServer32", nullptr).value_or(L"?"));
    EXPECT_EQ(L"Both", ReadString(key + L"\\InprocServer32", L"ThreadingModel").value_or(L"?"));
    EXPECT_EQ((std::vector<GUID>{kClsidTestTransformHigh, kClsidTestTransformLow}), MatchingFilters(kSubtypeIn));

    {
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(S_OK, CoCreateInstance(kClsidTestTransformHigh, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         filter.putVoid()));
        CLSID clsid = GUID_NULL;
        EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
        EXPECT_EQ(kClsidTestTransformHigh, clsid);
    }

    ASSERT_EQ(0u, RunRegsvr32(true));
    ComPtr<IBaseFilter> gone;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(kClsidTestTransformHigh, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IBaseFilter, gone.putVoid()));
    EXPECT_FALSE(ReadString(key, nullptr));
    EXPECT_TRUE(MatchingFilters(kSubtypeIn).empty());
    // What is not registered is unregistered already.
    EXPECT_EQ(0u, RunRegsvr32(true));
}

TEST_F(RegistrationTest, IntelligentConnectInsertsTheRegisteredFilterOfHighestMerit) {
    Graph graph = Graph::Make();
    ASSERT_TRUE(graph.builder);
    PushSourceOptions options;
    options.types = {VideoType(kSubtypeIn)};
    ComPtr<IBaseFilter> source = CPushSource::Create(std::move(options), nullptr);
    CRecordingRenderer* renderer = nullptr;
    ComPtr<IBaseFilter> sink = CRecordingRenderer::Create({VideoType(kSubtypeOut)}, &renderer);
    ASSERT_EQ(S_OK, graph.Add(source.get(), L"source"));
    ASSERT_EQ(S_OK, graph.Add(sink.get(), L"renderer"));

    ComPtr<IPin> out = pinByDirection(source.get(), PINDIR_OUTPUT);
    ComPtr<IPin> in = pinByDirection(sink.get(), PINDIR_INPUT);
    EXPECT_EQ(S_OK, graph.builder->Connect(out.get(), in.get()));
    const std::vector<GUID> classes = FilterClasses(graph.builder.get());
    EXPECT_EQ(3u, classes.size());
    EXPECT_EQ(1, std::count(classes.begin(), classes.end(), kClsidTestTransformHigh));
    EXPECT_EQ(0, std::count(classes.begin(), classes.end(), kClsidTestTransformLow));
    CMediaType mt;
    EXPECT_EQ(S_OK, renderer->InputPin()->ConnectionMediaType(&mt));
    EXPECT_TRUE(mt == VideoType(kSubtypeOut));
}

TEST_F(RegistrationTest, ClassFactoryRefusesUnknownClassesOtherInterfacesAndAggregationWithoutIUnknown) {
    HMODULE module = LoadLibraryW(TestModulePath().c_str());
    ASSERT_TRUE(module);
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    // Through void*: an exported function has whatever type its name says, not FARPROC's.
    auto getClassObject =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    auto canUnloadNow =
        reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    ASSERT_TRUE(getClassObject && canUnloadNow);
    {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(doubles::kClsidPushSource, IID_IClassFactory,
                                                            factory.putVoid()));
        EXPECT_EQ(E_NOINTERFACE, getClassObject(kClsidTestTransformLow, IID_IPin, factory.putVoid()));
        ASSERT_EQ(S_OK, getClassObject(kClsidTestTransformLow, IID_IClassFactory, factory.putVoid()));
        EXPECT_EQ(S_FALSE, canUnloadNow());  // a live factory counts

        ComPtr<IBaseFilter> filter;
        IUnknown* outer = reinterpret_cast<IUnknown*>(factory.get());  // any unknown will do as an outer one
        EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, IID_IBaseFilter, filter.putVoid()));
        EXPECT_EQ(S_OK, factory->LockServer(TRUE));
        factory.reset();
        EXPECT_EQ(S_FALSE, canUnloadNow());  // the lock counts
        ASSERT_EQ(S_OK, getClassObject(kClsidTestTransformLow, IID_IClassFactory, factory.putVoid()));
        EXPECT_EQ(S_OK, factory->LockServer(FALSE));
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, filter.putVoid()));
        factory.reset();
        EXPECT_EQ(S_FALSE, canUnloadNow());
    }
    EXPECT_EQ(S_OK, canUnloadNow());
    FreeLibrary(module);
}

// An outer object that counts its references and hands every query but IUnknown to the inner object.
class Outer : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    ComPtr<IUnknown> inner;
    LONG refs = 1;
};

TEST_F(RegistrationTest, AggregatedFilterDelegatesItsReferencesToTheOuterObject) {
    Outer outer;
    ASSERT_EQ(S_OK, CoCreateInstance(kClsidTestTransformLow, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     outer.inner.putVoid()));
    {
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(S_OK, outer.inner.as(filter));
        EXPECT_EQ(2, outer.refs);  // the interface's reference is the outer object's
        ComPtr<IUnknown> identity;
        ASSERT_EQ(S_OK, filter.as(identity));
        EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.get());
    }
    EXPECT_EQ(1, outer.refs);
    outer.inner.reset();
}

}  // namespace
}  // namespace vexo::test
