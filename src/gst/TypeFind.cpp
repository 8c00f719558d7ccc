#include "gst/TypeFind.h"

#include "gst/Caps.h"
#include "gst/FileClaim.h"
#include "gst/PadReader.h"

namespace vexo::gst {

namespace {

void findType(GstTypeFind* find, gpointer) {
    TypeFindReader reader(find);
    if (!claimsFile(reader)) return;
    GstCaps* caps = gst_caps_new_empty_simple(kFileMediaType);
    gst_type_find_suggest(find, GST_TYPE_FIND_MAXIMUM, caps);
    gst_caps_unref(caps);
}

}  // namespace

gboolean registerTypeFinder(GstPlugin* plugin) {
    GstCaps* caps = gst_caps_new_empty_simple(kFileMediaType);
    // Above the plain AVI type finder, which claims every "RIFF....AVI " file at once.
    const gboolean done =
        gst_type_find_register(plugin, kFileMediaType, GST_RANK_PRIMARY + 1, findType, "avi", caps, nullptr, nullptr);
    gst_caps_unref(caps);
    return done;
}

}  // namespace vexo::gst
