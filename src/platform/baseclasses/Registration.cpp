#include "platform/baseclasses/Registration.h"

#include "support/ComPtr.h"

#include <string>

using vexo::ComPtr;

namespace {

// Unregistering what is not registered reaches the wanted state all the same.
bool IsNotFound(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// Registry functions return the error code itself and do not set GetLastError. For example, 5
// (access denied) becomes 0x80070005.
HRESULT FromWin32(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

class RegKey {
public:
    RegKey() = default;
    ~RegKey() {
        if (m_key) RegCloseKey(m_key);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    HRESULT Create(HKEY parent, const std::wstring& path) {
        return FromWin32(RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &m_key, nullptr));
    }
    HRESULT SetString(const WCHAR* name, const std::wstring& value) {
        const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR));
        return FromWin32(RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes));
    }

private:
    HKEY m_key = nullptr;
};

std::wstring ClassKeyPath(REFCLSID clsid) {
    // A GUID in braces takes 38 characters, 39 with the null, so 40 is enough.
    WCHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

HRESULT RegisterClassKeys(const CFactoryTemplate& t, const std::wstring& modulePath) {
    const std::wstring path = ClassKeyPath(*t.m_ClsID);
    RegKey key;
    HRESULT hr = key.Create(HKEY_CLASSES_ROOT, path);
    // A null value name sets the key's default value, here the class name. A template without a
    // name gets an empty one.
    if (SUCCEEDED(hr)) hr = key.SetString(nullptr, t.m_Name ? t.m_Name : L"");
    if (FAILED(hr)) return hr;
    RegKey server;
    hr = server.Create(HKEY_CLASSES_ROOT, path + L"\\InprocServer32");
    if (SUCCEEDED(hr)) hr = server.SetString(nullptr, modulePath);
    // Lets COM create the object directly in a single-threaded or a multithreaded apartment.
    if (SUCCEEDED(hr)) hr = server.SetString(L"ThreadingModel", L"Both");
    return hr;
}

HRESULT UnregisterClassKeys(const CFactoryTemplate& t) {
    const std::wstring path = ClassKeyPath(*t.m_ClsID);
    // A key with subkeys cannot be deleted: the subkey goes first.
    LONG error = RegDeleteKeyW(HKEY_CLASSES_ROOT, (path + L"\\InprocServer32").c_str());
    // A missing key counts as removed, so a class that is only partly registered can still be
    // cleaned up.
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return FromWin32(error);
    error = RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return FromWin32(error);
    return S_OK;
}

HRESULT ModulePath(HMODULE hModule, std::wstring& path) {
    char narrow[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(hModule, narrow, MAX_PATH);
    // A return of 0 is a failure, while a full MAX_PATH means that the path was cut off. The
    // second case is given its own error, so a truncated path is never registered.
    if (length == 0 || length >= MAX_PATH) {
        const DWORD error = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    WCHAR wide[MAX_PATH] = {};
    // The length is passed explicitly, so the terminator is neither converted nor counted, and n
    // is exactly the number of characters to assign.
    const int n = MultiByteToWideChar(CP_ACP, 0, narrow, static_cast<int>(length), wide, MAX_PATH - 1);
    if (n <= 0) return HRESULT_FROM_WIN32(GetLastError());
    path.assign(wide, static_cast<std::size_t>(n));
    return S_OK;
}

// The mapper and the COM initialisation it needs, both undone in reverse order.
class MapperSession {
public:
    // COM is initialised in the initialiser list, before the body creates a mapper. At most one of
    // the two mapper pointers is set.
    MapperSession() : m_hrInit(CoInitialize(nullptr)) {
        if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                    m_mapper2.putVoid())))
            m_hrCreate = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                          m_mapper.putVoid());
    }
    ~MapperSession() {
        // Both interfaces must be released while COM is still initialised.
        m_mapper2.reset();
        m_mapper.reset();
        CoFreeUnusedLibraries();
        // S_FALSE, meaning already initialised on this thread, is a success too and needs its own
        // CoUninitialize. A failure, such as a different threading mode, must not be balanced.
        if (SUCCEEDED(m_hrInit)) CoUninitialize();
    }
    MapperSession(const MapperSession&) = delete;
    MapperSession& operator=(const MapperSession&) = delete;

    // m_hrCreate holds a result only when the fallback was tried. After a success here, Apply has
    // a mapper to use.
    HRESULT Status() const { return m_mapper2 ? S_OK : m_hrCreate; }
    HRESULT Apply(const AMOVIESETUP_FILTER* setup, BOOL bRegister) {
        if (m_mapper2) return AMovieSetupRegisterFilter2(setup, m_mapper2.get(), bRegister);
        return AMovieSetupRegisterFilter(setup, m_mapper.get(), bRegister);
    }

private:
    HRESULT m_hrInit;
    HRESULT m_hrCreate = S_OK;
    ComPtr<IFilterMapper2> m_mapper2;
    ComPtr<IFilterMapper> m_mapper;
};

HRESULT ApplyToMapper(const CFactoryTemplate* pTemplates, int cTemplates, BOOL bRegister) {
    MapperSession session;
    HRESULT hr = session.Status();
    if (FAILED(hr)) return hr;
    for (int i = 0; i < cTemplates; ++i) {
        const AMOVIESETUP_FILTER* setup = pTemplates[i].m_pAMovieSetup_Filter;
        // A class without setup data is not a filter to be listed: it gets its class keys but no
        // mapper entry.
        if (!setup) continue;
        hr = session.Apply(setup, bRegister);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace

HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* pSetup, IFilterMapper2* pMapper, BOOL bRegister) {
    if (!pSetup || !pMapper) return E_POINTER;
    if (!bRegister) {
        HRESULT hr = pMapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *pSetup->clsID);
        return IsNotFound(hr) ? S_OK : hr;
    }
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = pSetup->dwMerit;
    rf2.cPins = pSetup->nPins;
    rf2.rgPins = pSetup->lpPin;
    return pMapper->RegisterFilter(*pSetup->clsID, pSetup->strName, nullptr, &CLSID_LegacyAmFilterCategory, nullptr,
                                   &rf2);
}

HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* pSetup, IFilterMapper* pMapper, BOOL bRegister) {
    if (!pSetup || !pMapper) return E_POINTER;
    const CLSID& clsid = *pSetup->clsID;
    // The old mapper replaces a registration only after the previous one is gone.
    HRESULT hr = pMapper->UnregisterFilter(clsid);
    // When registering, the result of the removal is dropped, as there may have been no earlier
    // registration.
    if (!bRegister) return IsNotFound(hr) ? S_OK : hr;
    hr = pMapper->RegisterFilter(clsid, pSetup->strName, pSetup->dwMerit);
    // This mapper takes the filter, its pins and their types in separate calls. The first failure
    // ends both loops through their SUCCEEDED conditions.
    for (UINT p = 0; SUCCEEDED(hr) && p < pSetup->nPins; ++p) {
        const AMOVIESETUP_PIN& pin = pSetup->lpPin[p];
        hr = pMapper->RegisterPin(clsid, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                                  pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : CLSID_NULL,
                                  const_cast<LPWSTR>(pin.strConnectsToPin));
        for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t) {
            const AMOVIESETUP_MEDIATYPE& type = pin.lpMediaType[t];
            hr = pMapper->RegisterPinType(clsid, pin.strName, *type.clsMajorType, *type.clsMinorType);
        }
    }
    // Takes back what was registered so far, so no filter stays listed with only some of its pins
    // or types. The original error is still the one returned.
    if (FAILED(hr)) pMapper->UnregisterFilter(clsid);
    return hr;
}

HRESULT AMovieRegisterTemplates(const CFactoryTemplate* pTemplates, int cTemplates, HMODULE hModule, BOOL bRegister) {
    std::wstring path;
    HRESULT hr = ModulePath(hModule, path);
    if (FAILED(hr)) return hr;
    if (bRegister) {
        for (int i = 0; i < cTemplates; ++i) {
            hr = RegisterClassKeys(pTemplates[i], path);
            if (FAILED(hr)) return hr;
        }
        return ApplyToMapper(pTemplates, cTemplates, TRUE);
    }
    hr = ApplyToMapper(pTemplates, cTemplates, FALSE);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < cTemplates; ++i) {
        hr = UnregisterClassKeys(pTemplates[i]);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}
