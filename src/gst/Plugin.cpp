// The plugin "vexo": the type finder and vexodemux.
#include <gst/gst.h>

#include "gst/DemuxElement.h"
#include "gst/TypeFind.h"

// Registers the type finder and then the element when GStreamer loads the plugin; if either fails,
// the load fails.
GST_DEBUG_CATEGORY_EXTERN(vexo_demux_debug);

namespace {

gboolean initPlugin(GstPlugin* plugin) {
    // Set up first, so that the category exists before an element can log to it.
    GST_DEBUG_CATEGORY_INIT(vexo_demux_debug, "vexodemux", 0, "Vexo demuxer");
    return vexo::gst::registerTypeFinder(plugin) &&
           gst_element_register(plugin, "vexodemux", GST_RANK_PRIMARY, vexo::gst::demuxElementType());
}

}  // namespace

// GST_PLUGIN_DEFINE reads PACKAGE, so it must be defined above it.
#define PACKAGE "vexomedia"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, vexo,
                  "Extended AVI files with menus, audio tracks and subtitles", initPlugin, VEXO_VERSION, "Proprietary",
                  "VexoMedia", "VexoMedia")
