// A COM module of test filters: the test transform under two class ids and merits, registered in the
// legacy filter category, for tests of registration, creation and intelligent connection; and the
// decoders the graph restart's intelligent connect picks.
#include "../TestDecoder.h"
#include "../TestTransform.h"
#include "../TestTypes.h"
#include "platform/baseclasses/Registration.h"

using vexo::doubles::CTestDecoder;
using vexo::doubles::CTestTransform;
using vexo::doubles::kSubtypeIn;
using vexo::doubles::kSubtypeOut;

namespace {

// The setup structures hold pointers rather than copies, so the type arrays, pin arrays and setups
// all sit at namespace scope and outlast whatever reads them during registration.
const AMOVIESETUP_MEDIATYPE kInputTypes[] = {{&MEDIATYPE_Video, &kSubtypeIn}};
const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {{&MEDIATYPE_Video, &kSubtypeOut}};

// The four flags are rendered, output, zero and many, so the second one alone tells the output pin
// from the input pin. CLSID_NULL ties a pin to no particular filter. The 1 is the length of the
// type array and has to change with it.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, kInputTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, kOutputTypes},
};

// Both transforms share kPins, so a lookup by media type matches either one and the merit decides
// which is tried first. The 2 has to equal the number of entries in kPins.
const AMOVIESETUP_FILTER kHighSetup = {&vexo::doubles::kClsidTestTransformHigh, L"Vexo Test Transform High",
                                       vexo::doubles::kMeritTestTransformHigh, 2, kPins};
const AMOVIESETUP_FILTER kLowSetup = {&vexo::doubles::kClsidTestTransformLow, L"Vexo Test Transform Low",
                                      vexo::doubles::kMeritTestTransformLow, 2, kPins};

// The restart's decoders.
const GUID kSubtypeMpegAudio = vexo::fourccSubtype(vexo::FourCC::fromU32LE(WAVE_FORMAT_MPEGLAYER3));
// The table takes the address of kSubtypeMpegAudio, not its value, so it does not matter when that
// GUID is initialised.
const AMOVIESETUP_MEDIATYPE kMpegAudioTypes[] = {{&MEDIATYPE_Audio, &kSubtypeMpegAudio}};
const AMOVIESETUP_MEDIATYPE kPcmAudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const AMOVIESETUP_MEDIATYPE kDecodedAudioTypes[] = {{&MEDIATYPE_Audio, &vexo::doubles::kSubtypeDecodedAudio}};
const AMOVIESETUP_MEDIATYPE kVideoTypes[] = {{&MEDIATYPE_Video, &vexo::MEDIASUBTYPE_vexo}};
const AMOVIESETUP_MEDIATYPE kPictureTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};

// The two audio decoders put out the same subtype and differ in what they accept, so whatever
// follows them can be the same for both.
const AMOVIESETUP_PIN kMpegAudioPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, kMpegAudioTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, kDecodedAudioTypes},
};
const AMOVIESETUP_PIN kPcmAudioPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, kPcmAudioTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, kDecodedAudioTypes},
};
const AMOVIESETUP_PIN kVideoPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, kVideoTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, kPictureTypes},
};

// The three decoders have one merit between them; the input type, not the merit, selects the one
// that fits a stream.
const AMOVIESETUP_FILTER kMpegAudioSetup = {&vexo::doubles::kClsidMpegAudioDecoder, L"Vexo Test MPEG Audio Decoder",
                                            vexo::doubles::kMeritTestDecoder, 2, kMpegAudioPins};
const AMOVIESETUP_FILTER kPcmAudioSetup = {&vexo::doubles::kClsidPcmAudioDecoder, L"Vexo Test PCM Audio Decoder",
                                           vexo::doubles::kMeritTestDecoder, 2, kPcmAudioPins};
const AMOVIESETUP_FILTER kVideoSetup = {&vexo::CLSID_VexoVideoDecoder, L"Vexo Test Video Decoder",
                                        vexo::doubles::kMeritTestDecoder, 2, kVideoPins};

}  // namespace

// The DirectShow base classes find this array and its count by these exact global names, so
// neither can move into the unnamed namespace. In each entry the class id must be the one its
// setup names, and the nullptr means that no init routine runs on load.
CFactoryTemplate g_Templates[] = {
    {L"Vexo Test Transform Low", &vexo::doubles::kClsidTestTransformLow, CTestTransform::CreateLow, nullptr,
     &kLowSetup},
    {L"Vexo Test Transform High", &vexo::doubles::kClsidTestTransformHigh, CTestTransform::CreateHigh, nullptr,
     &kHighSetup},
    {L"Vexo Test MPEG Audio Decoder", &vexo::doubles::kClsidMpegAudioDecoder, CTestDecoder::CreateMpegAudio, nullptr,
     &kMpegAudioSetup},
    {L"Vexo Test PCM Audio Decoder", &vexo::doubles::kClsidPcmAudioDecoder, CTestDecoder::CreatePcmAudio, nullptr,
     &kPcmAudioSetup},
    {L"Vexo Test Video Decoder", &vexo::CLSID_VexoVideoDecoder, CTestDecoder::CreateVideo, nullptr, &kVideoSetup},
};
// Counted from the array, so a new entry needs no second edit.
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
