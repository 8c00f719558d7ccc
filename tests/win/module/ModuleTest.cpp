// VexoMedia.ax registered with regsvr32 in the test's own prefix: its class keys, the mapper's records of
// both filters, creation through the registration, the class factory's refusals, unloading, and
// unregistration. Also the process-name rule the demultiplexer's creation applies.
#include "ModuleTestSupport.h"

#include "demux/ProcessCheck.h"
#include "platform/VexoGuids.h"

#include <vector>

namespace vexo::test {
namespace {

// Only what follows the last slash or backslash decides, compared as a whole and without regard to
// case: myexplorer.exe and explorer.exe.bak contain a refused name yet pass, and so does
// player.exe in a directory called explorer.exe. An empty path is not refused either.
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
    // Were this binary refused, the tests below that create the demultiplexer would fail with it.
    EXPECT_FALSE(isRefusedProcess());  // this test binary
}

struct Filter {
    const GUID* clsid;
    const wchar_t* name;
};
// The names are what registration must write as the default value of each class key.
const Filter kFilters[] = {{&CLSID_VexoDemux, L"Vexo Demux"}, {&CLSID_VexoSubtitleDecoder, L"Vexo Subtitle Decoder"}};

class ModuleTest : public RegisteredModuleTest {
protected:
    ModuleTest() : RegisteredModuleTest(ModulePath()) {}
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
    EXPECT_FALSE(
        Contains(MatchingFilters(MEDIATYPE_Video, MEDIASUBTYPE_VQSB, MERIT_DO_NOT_USE + 1), CLSID_VexoSubtitleDecoder));
    EXPECT_FALSE(Contains(MatchingFilters(MEDIATYPE_Video, MEDIASUBTYPE_VQRE, MERIT_DO_NOT_USE + 1), CLSID_VexoDemux));
}

TEST_F(ModuleTest, BothFiltersAreCreatedThroughTheRegistrationAndGoneAfterUnregistration) {
    for (const Filter& f : kFilters) {
        ComPtr<IBaseFilter> filter;
        const HRESULT hr = CoCreateInstance(*f.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.putVoid());
        ASSERT_EQ(S_OK, hr) << f.name;
        CLSID clsid = GUID_NULL;
        EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
        EXPECT_EQ(*f.clsid, clsid) << f.name;
    }

    ASSERT_EQ(0u, Unregister());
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
    LoadedModule module(ModulePath());
    ASSERT_TRUE(module.ok());
    EXPECT_EQ(S_OK, module.canUnloadNow());
    {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
                  module.getClassObject(CLSID_VexoVideoDecoder, IID_IClassFactory, factory.putVoid()));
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
