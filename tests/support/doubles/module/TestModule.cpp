// A COM module of test filters: the test transform under two class ids and merits, registered in the
// legacy filter category, for tests of registration, creation and intelligent connection.
#include "../TestTransform.h"
#include "../TestTypes.h"
#include "platform/baseclasses/Registration.h"

using vexo::doubles::CTestTransform;
using vexo::doubles::kSubtypeIn;
using vexo::doubles::kSubtypeOut;

namespace {

const AMOVIESETUP_MEDIATYPE kInputTypes[] = {{&MEDIATYPE_Video, &kSubtypeIn}};
const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {{&MEDIATYPE_Video, &kSubtypeOut}};

const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, kInputTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, kOutputTypes},
};

const AMOVIESETUP_FILTER kHighSetup = {&vexo::doubles::kClsidTestTransformHigh, L"Vexo Test Transform High",
                                       vexo::doubles::kMeritTestTransformHigh, 2, kPins};
const AMOVIESETUP_FILTER kLowSetup = {&vexo::doubles::kClsidTestTransformLow, L"Vexo Test Transform Low",
                                      vexo::doubles::kMeritTestTransformLow, 2, kPins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {L"Vexo Test Transform Low", &vexo::doubles::kClsidTestTransformLow, CTestTransform::CreateLow, nullptr,
     &kLowSetup},
    {L"Vexo Test Transform High", &vexo::doubles::kClsidTestTransformHigh, CTestTransform::CreateHigh, nullptr,
     &kHighSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
