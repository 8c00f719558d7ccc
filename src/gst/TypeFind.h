// The type finder: our files as video/x-vexo, above the plain AVI type finder; every other file is
// left to the others.
#pragma once

#include <gst/gst.h>

namespace vexo::gst {

gboolean registerTypeFinder(GstPlugin* plugin);

}  // namespace vexo::gst
