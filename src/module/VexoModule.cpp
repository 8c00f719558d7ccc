// VexoMedia.ax: the module's class table and the setup data registration writes for each filter; the
// exported entry points over the table are the base classes' (ModuleEntry.cpp).
#include "demux/CVexoWowDemux.h"
#include "platform/VexoGuids.h"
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
    {vexo::kSubtitleDecoderName, &vexo::CLSID_VexoSubtitleDecoder, vexo::CVexoSubtitleDecoder::CreateInstance, nullptr,
     &vexo::g_SubtitleDecoderSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
