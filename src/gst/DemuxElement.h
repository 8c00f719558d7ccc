// The vexodemux element's GObject side: its type, pads and templates, and the way from the element to
// the demuxer that does its work.
#pragma once

#include <gst/gst.h>

namespace vexo::gst {

class VexoDemux;

GType demuxElementType();
// The demuxer of a vexodemux element.
VexoDemux* demuxOf(GstElement* element);

}  // namespace vexo::gst
