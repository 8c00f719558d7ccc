// The external controller double's local server.
//
//   VexoControllerDouble.exe /RegServer   registers the class (LocalServer32, this program) and the
//                                          proxy/stub DLL beside it, in this prefix's registry
//   VexoControllerDouble.exe -Embedding   serves the class, as COM starts it for CLSCTX_LOCAL_SERVER
//
// One object serves every client, so that a test reaches the object the filter uses. The server ends
// once every client has let go of it, or when no client comes at all.
#include "ExternalControllerDouble.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

using vexo::test::ExternalControllerDouble;

namespace {

// COM starts the server because a client is about to ask for the class: one that never comes is lost.
constexpr std::chrono::seconds kFirstClientBound{60};

class ControllerFactory final : public IClassFactory {
public:
    explicit ControllerFactory(ExternalControllerDouble& controller) : m_Controller(controller) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on main()'s stack for the whole time it is registered.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return m_Controller.QueryInterface(iid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        m_Controller.Lock(lock != FALSE);
        return S_OK;
    }

private:
    ExternalControllerDouble& m_Controller;
};

std::wstring classKey() {
    wchar_t clsid[40];
    StringFromGUID2(CLSID_ExternalController, clsid, 40);
    return std::wstring(L"CLSID\\") + clsid;
}

bool setDefaultValue(const std::wstring& key, const std::wstring& value) {
    HKEY handle;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    const LONG status = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

int registerServer() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        std::fprintf(stderr, "VexoControllerDouble: cannot tell its own path\n");
        return 1;
    }
    const std::wstring self(path, length);
    if (!setDefaultValue(classKey(), L"Vexo external controller (test double)") ||
        !setDefaultValue(classKey() + L"\\LocalServer32", L"\"" + self + L"\"")) {
        std::fprintf(stderr, "VexoControllerDouble: cannot write the class keys\n");
        return 1;
    }

    // The proxy/stub DLL that marshals IExternalController and the test interface lies beside this program.
    const std::wstring proxy = self.substr(0, self.find_last_of(L'\\') + 1) + L"" VEXO_CONTROLLER_PROXY_NAME;
    HMODULE module = LoadLibraryW(proxy.c_str());
    if (!module) {
        std::fprintf(stderr, "VexoControllerDouble: cannot load %ls\n", proxy.c_str());
        return 1;
    }
    using Entry = HRESULT(STDAPICALLTYPE*)();
    // Through void*: the export has the type its name says, not FARPROC's.
    const auto registerProxy =
        reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
    const HRESULT hr = registerProxy ? registerProxy() : E_FAIL;
    FreeLibrary(module);
    if (FAILED(hr)) {
        std::fprintf(stderr, "VexoControllerDouble: registering the proxy/stub DLL failed: 0x%08lx\n",
                     static_cast<unsigned long>(hr));
        return 1;
    }
    return 0;
}

int serve() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    auto* controller = new ExternalControllerDouble;
    int status = 0;
    {
        ControllerFactory factory(*controller);
        DWORD cookie = 0;
        const HRESULT hr =
            CoRegisterClassObject(CLSID_ExternalController, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        if (FAILED(hr)) {
            std::fprintf(stderr, "VexoControllerDouble: CoRegisterClassObject failed: 0x%08lx\n",
                         static_cast<unsigned long>(hr));
            status = 1;
        } else {
            controller->WaitUntilUnused(kFirstClientBound);
            CoRevokeClassObject(cookie);
        }
    }
    controller->Release();
    CoUninitialize();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (_stricmp(argv[i], "/RegServer") == 0 || _stricmp(argv[i], "-RegServer") == 0) return registerServer();
    }
    return serve();
}
