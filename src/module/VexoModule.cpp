// VexoMedia.ax: the module's class table, the setup data registration writes for each filter, and the
// exported entry points, which hand over to the base classes.
#include "demux/CVexoWowDemux.h"
#include "platform/VexoGuids.h"
#include "platform/baseclasses/CClassFactory.h"
#include "platform/baseclasses/Registration.h"
#include "subtitle/CVexoSubtitleDecoder.h"

namespace {

// The table's creation functions share one calling convention; the demultiplexer's is WINAPI.
CUnknown* CreateDemux(LPUNKNOWN pUnk, HRESULT* phr) { return vexo::CVexoWowDemux::CreateInstance(pUnk, phr); }

// The demultiplexer's one registered pin takes a file stream; its output pins are made per file.
const AMOVIESETUP_MEDIATYPE kDemuxInputTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_Avi}};
const AMOVIESETUP_PIN kDemuxPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, kDemuxInputTypes},
};
const AMOVIESETUP_FILTER kDemuxSetup = {&vexo::CLSID_VexoDemux, vexo::kDemuxName, MERIT_NORMAL, 1, kDemuxPins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {vexo::kDemuxName, &vexo::CLSID_VexoDemux, CreateDemux, nullptr, &kDemuxSetup},
    {vexo::kSubtitleDecoderName, &vexo::CLSID_VexoSubtitleDecoder, vexo::CVexoSubtitleDecoder::CreateInstance,
     nullptr, &vexo::g_SubtitleDecoderSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return AMovieDllGetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return AMovieCanUnloadNow(); }

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved) {
    return DllEntryPoint(hInstance, dwReason, pReserved);
}
