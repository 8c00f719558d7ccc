// Registration of a module's filters: the class keys under HKEY_CLASSES_ROOT\CLSID and the filter mapper's
// records in the legacy filter category.
#pragma once

#include "platform/baseclasses/CFactoryTemplate.h"

// One filter's setup data with the mapper (bRegister FALSE unregisters; a filter that is not registered
// counts as unregistered).
HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* pSetup, IFilterMapper2* pMapper, BOOL bRegister);
HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* pSetup, IFilterMapper* pMapper, BOOL bRegister);

// Registers every template of the table: class keys first, then the mapper records (stopping at the first
// failure). Unregistering removes the mapper records first and the keys last, only when that succeeded.
HRESULT AMovieRegisterTemplates(const CFactoryTemplate* pTemplates, int cTemplates, HMODULE hModule, BOOL bRegister);

// The same over the module's own g_Templates and g_hInst; for DllRegisterServer/DllUnregisterServer.
HRESULT AMovieDllRegisterServer2(BOOL bRegister);
// DllGetClassObject over the module's own g_Templates.
HRESULT AMovieDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

// The module's process attach and detach: keeps the instance handle and runs the templates' init routines.
BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv);

// ModuleEntry.cpp also defines the module's exports over these (DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer, DllUnregisterServer) and its DllMain: a module of filters defines only g_Templates
// and g_cTemplates, and names the exports in its .def file.
