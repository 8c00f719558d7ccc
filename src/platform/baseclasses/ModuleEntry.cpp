// The module-level entry points over the module's own class table (g_Templates, g_cTemplates), and the
// exports every module of filters has: a module defines only its table. The linker takes this object
// from the library only for a binary that exports them.
#include "platform/baseclasses/CClassFactory.h"
#include "platform/baseclasses/Registration.h"

HINSTANCE g_hInst = nullptr;

HRESULT AMovieDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return AMovieGetClassObject(g_Templates, g_cTemplates, rclsid, riid, ppv);
}

HRESULT AMovieDllRegisterServer2(BOOL bRegister) {
    return AMovieRegisterTemplates(g_Templates, g_cTemplates, g_hInst, bRegister);
}

BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID) {
    if (ulReason == DLL_PROCESS_ATTACH) {
        g_hInst = hInstance;
        DisableThreadLibraryCalls(hInstance);
        for (int i = 0; i < g_cTemplates; ++i)
            if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(TRUE, g_Templates[i].m_ClsID);
    } else if (ulReason == DLL_PROCESS_DETACH) {
        for (int i = 0; i < g_cTemplates; ++i)
            if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(FALSE, g_Templates[i].m_ClsID);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return AMovieDllGetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return AMovieCanUnloadNow(); }

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved) {
    return DllEntryPoint(hInstance, dwReason, pReserved);
}
