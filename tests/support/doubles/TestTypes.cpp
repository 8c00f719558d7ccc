/*
 * Builds the plain video type and the GUID text that the doubles share.
 */
#include "TestTypes.h"

#include <cstdio>

namespace vexo::doubles {

CMediaType VideoType(const GUID& subtype) {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_None);
    mt.SetSampleSize(1);
    return mt;
}

std::string GuidText(const GUID& g) {
    // The text takes 38 characters and a terminator, so it is never cut.
    char text[64];
    // Data1 is cast to match %lX.
    std::snprintf(text, sizeof(text), "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

}  // namespace vexo::doubles
