// VexoMedia.ax registered with regsvr32 in the test's own prefix: its class keys, the mapper's records of
// both filters, creation through the registration, the class factory's refusals, unloading, and
// unregistration. Also the process-name rule the demultiplexer's creation applies.
#include "ModuleTestSupport.h"

#include "demux/ProcessCheck.h"
#include "platform/VexoGuids.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vexo::test {
namespace {

TEST(ProcessCheck, RefusesTheShellAndTheBrowserByFileNameWhateverTheCase) {
    const struct {
        const wchar_t* path;
        bool refused;
    } cases[] = {
        {L"C:\\windows\\explorer.exe", true},
        {L"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE", true},
        {L"Z:/build/Explorer.Exe", true},
        {L"explorer.exe", true},
        {L"C:\\windows\\myexplorer.exe", false},
        {L"C:\\windows\\explorer.exe.bak", false},
        {L"C:\\explorer.exe\\player.exe", false},
        {L"C:\\windows\\explorer", false},
        {L"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.refused, isRefusedProcessName(c.path)) << c.path;
    EXPECT_FALSE(isRefusedProcess());  // this test binary
}

// Runs regsvr32 on the module; its exit code.
DWORD RunRegsvr32(bool unregister) {
    std::wstring command = L"regsvr32.exe /s ";
    if (unregister) command += L"/u ";
    command += L"\"" + ModulePath() + L"\"";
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

// A REG_SZ value of a key under HKEY_CLASSES_ROOT; none when absent.
std::optional<std::wstring> ReadString(const std::wstring& key, const wchar_t* value) {
    WCHAR data[512] = {};
    DWORD size = sizeof(data) - sizeof(WCHAR);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

// Class ids the mapper finds, at or above the merit, for an input pin of the type.
std::vector<GUID> MatchingFilters(const GUID& major, const GUID& minor, DWORD merit) {
    std::vector<GUID> found;
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                mapper.putVoid())))
        return found;
    const GUID types[2] = {major, minor};
    ComPtr<IEnumMoniker> monikers;
    if (mapper->EnumMatchingFilters(monikers.put(), 0, TRUE, merit, TRUE, 1, types, nullptr, nullptr, FALSE, FALSE,
                                    0, nullptr, nullptr, nullptr) != S_OK)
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

bool Contains(const std::vector<GUID>& list, const GUID& clsid) {
    return std::find(list.begin(), list.end(), clsid) != list.end();
}

struct Filter {
    const GUID* clsid;
    const wchar_t* name;
};
const Filter kFilters[] = {{&CLSID_VexoDemux, L"Vexo Demux"}, {&CLSID_VexoSubtitleDecoder, L"Vexo Subtitle Decoder"}};

class ModuleTest : public ComTest {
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

TEST_F(ModuleTest, RegistrationWritesBothClassesAndTheMapperFindsThemByTypeAndMerit) {
    for (const Filter& f : kFilters) {
        const std::wstring key = ClassKey(*f.clsid);
        EXPECT_EQ(f.name, ReadString(key, nullptr).value_or(L"?"));
        EXPECT_EQ(ModulePath(), ReadString(key + L"\\InprocServer32", nullptr).value_or(L"?")) << f.name;
        EXPECT_EQ(L"Both", ReadString(key + L"\\InprocServer32", L"ThreadingModel").value_or(L"?")) << f.name;
    }
    // Found at the normal merit and not above it: the merit is exactly MERIT_NORMAL.
    EXPECT_TRUE(Contains(MatchingFilters(MEDIATYPE_Stream, MEDIASUBTYPE_Avi, MERIT_NORMAL), CLSID_VexoDemux));
    EXPECT_FALSE(Contains(MatchingFilters(MEDIATYPE_Stream, MEDIASUBTYPE_Avi, MERIT_NORMAL + 1), CLSID_VexoDemux));
    for (const GUID& coded : {MEDIASUBTYPE_VQRE, MEDIASUBTYPE_vqre}) {
        EXPECT_EQ(std::vector<GUID>{CLSID_VexoSubtitleDecoder}, MatchingFilters(MEDIATYPE_Video, coded, MERIT_NORMAL));
        EXPECT_TRUE(MatchingFilters(MEDIATYPE_Video, coded, MERIT_NORMAL + 1).empty());
    }
    // Neither filter takes the other's types in.
    EXPECT_FALSE(Contains(MatchingFilters(MEDIATYPE_Video, MEDIASUBTYPE_VQSB, MERIT_DO_NOT_USE + 1),
                          CLSID_VexoSubtitleDecoder));
    EXPECT_FALSE(Contains(MatchingFilters(MEDIATYPE_Video, MEDIASUBTYPE_VQRE, MERIT_DO_NOT_USE + 1), CLSID_VexoDemux));
}

TEST_F(ModuleTest, BothFiltersAreCreatedThroughTheRegistrationAndGoneAfterUnregistration) {
    for (const Filter& f : kFilters) {
        ComPtr<IBaseFilter> filter;
        const HRESULT hr =
            CoCreateInstance(*f.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.putVoid());
        ASSERT_EQ(S_OK, hr) << f.name;
        CLSID clsid = GUID_NULL;
        EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
        EXPECT_EQ(*f.clsid, clsid) << f.name;
    }

    ASSERT_EQ(0u, RunRegsvr32(true));
    for (const Filter& f : kFilters) {
        ComPtr<IBaseFilter> gone;
        EXPECT_EQ(REGDB_E_CLASSNOTREG,
                  CoCreateInstance(*f.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, gone.putVoid()))
            << f.name;
        EXPECT_FALSE(ReadString(ClassKey(*f.clsid), nullptr)) << f.name;
    }
    EXPECT_FALSE(Contains(MatchingFilters(MEDIATYPE_Stream, MEDIASUBTYPE_Avi, MERIT_DO_NOT_USE + 1), CLSID_VexoDemux));
    EXPECT_TRUE(MatchingFilters(MEDIATYPE_Video, MEDIASUBTYPE_VQRE, MERIT_DO_NOT_USE + 1).empty());
}

TEST_F(ModuleTest, ClassFactoryRefusesUnknownClassesAndOtherInterfacesAndLetsTheModuleGoWhenAllIsReleased) {
    LoadedModule module;
    ASSERT_TRUE(module.ok());
    EXPECT_EQ(S_OK, module.canUnloadNow());
    {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, module.getClassObject(CLSID_VexoVideoDecoder, IID_IClassFactory,
                                                                   factory.putVoid()));
        EXPECT_EQ(E_NOINTERFACE, module.getClassObject(CLSID_VexoSubtitleDecoder, IID_IBaseFilter, factory.putVoid()));
        EXPECT_FALSE(factory);
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(S_OK, module.getClassObject(CLSID_VexoDemux, IID_IUnknown, unknown.putVoid()));
        EXPECT_EQ(S_FALSE, module.canUnloadNow());  // a live factory counts
        unknown.reset();

        ComPtr<IBaseFilter> decoder;
        ASSERT_EQ(S_OK, module.Create(CLSID_VexoSubtitleDecoder, decoder));
        ComPtr<IBaseFilter> demux;
        ASSERT_EQ(S_OK, module.Create(CLSID_VexoDemux, demux));
        EXPECT_EQ(S_FALSE, module.canUnloadNow());
    }
    EXPECT_EQ(S_OK, module.canUnloadNow());
}

}  // namespace
}  // namespace vexo::test
