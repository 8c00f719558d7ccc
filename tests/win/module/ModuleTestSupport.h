// What the module's tests share: COM on the test's thread, and the module's entry points called straight
// from a loaded copy of it.
#pragma once

#include "support/ComPtr.h"

#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <string>

namespace vexo::test {

class ComTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// VexoMedia.ax as the build made it, as a Windows path (Wine maps the root to drive Z:).
inline std::wstring ModulePath() {
    std::wstring path = L"Z:";
    for (const char* p = VEXO_MODULE_PATH; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return path;
}

// The module loaded for as long as this lives, with its exports.
class LoadedModule {
public:
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();

    LoadedModule() : m_module(LoadLibraryW(ModulePath().c_str())) {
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
