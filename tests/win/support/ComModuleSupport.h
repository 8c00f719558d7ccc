// What tests of a COM module of filters share: COM on the test's thread, the module registered with
// regsvr32 or loaded with its exports, and what registration left in the registry and the filter mapper.
#pragma once

#include "support/ComPtr.h"
#include "win/support/Regsvr32.h"

#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vexo::test {

using vexo::ComPtr;

class ComTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// A path the build passes in POSIX form, as a Windows path (Wine maps the root to drive Z:).
inline std::wstring WindowsPath(const char* posix) {
    std::wstring path = L"Z:";
    for (const char* p = posix; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return path;
}

// The module registered for each test and unregistered after it.
class RegisteredModuleTest : public ComTest {
protected:
    explicit RegisteredModuleTest(std::wstring module) : m_module(std::move(module)) {}
    void SetUp() override {
        ComTest::SetUp();
        ASSERT_EQ(0u, RunRegsvr32(m_module, false));
    }
    void TearDown() override {
        RunRegsvr32(m_module, true);
        ComTest::TearDown();
    }
    DWORD Unregister() const { return RunRegsvr32(m_module, true); }

private:
    const std::wstring m_module;
};

// The class's key under HKEY_CLASSES_ROOT.
inline std::wstring ClassKey(const GUID& clsid) {
    WCHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

// A REG_SZ value of a key under HKEY_CLASSES_ROOT; none when absent.
inline std::optional<std::wstring> ReadString(const std::wstring& key, const wchar_t* value) {
    WCHAR data[512] = {};
    DWORD size = sizeof(data) - sizeof(WCHAR);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

// Class ids the mapper finds, at or above the merit, for an input pin of the type, in the mapper's order
// (highest merit first).
inline std::vector<GUID> MatchingFilters(const GUID& major, const GUID& minor, DWORD merit) {
    std::vector<GUID> found;
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(
            CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2, mapper.putVoid())))
        return found;
    const GUID types[2] = {major, minor};
    ComPtr<IEnumMoniker> monikers;
    if (mapper->EnumMatchingFilters(monikers.put(), 0, TRUE, merit, TRUE, 1, types, nullptr, nullptr, FALSE, FALSE, 0,
                                    nullptr, nullptr, nullptr) != S_OK)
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

inline bool Contains(const std::vector<GUID>& list, const GUID& clsid) {
    return std::find(list.begin(), list.end(), clsid) != list.end();
}

// The module loaded for as long as this lives, with its exports.
class LoadedModule {
public:
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();

    explicit LoadedModule(const std::wstring& path) : m_module(LoadLibraryW(path.c_str())) {
        if (!m_module) return;
        // Through void*: an exported function has whatever type its name says, not FARPROC's.
        getClassObject =
            reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(m_module, "DllGetClassObject")));
        canUnloadNow =
            reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(m_module, "DllCanUnloadNow")));
    }
    ~LoadedModule() {
        if (m_module) FreeLibrary(m_module);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool ok() const { return m_module && getClassObject && canUnloadNow; }

    // A filter of the class through the module's own class factory; the factory's result.
    HRESULT Create(REFCLSID clsid, ComPtr<IBaseFilter>& filter) const {
        ComPtr<IClassFactory> factory;
        HRESULT hr = getClassObject(clsid, IID_IClassFactory, factory.putVoid());
        if (FAILED(hr)) return hr;
        return factory->CreateInstance(nullptr, IID_IBaseFilter, filter.putVoid());
    }

    GetClassObject getClassObject = nullptr;
    CanUnloadNow canUnloadNow = nullptr;

private:
    HMODULE m_module;
};

}  // namespace vexo::test
