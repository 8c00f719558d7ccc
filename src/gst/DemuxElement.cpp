/*
 * Registers the element type with GObject and passes GStreamer's callbacks on to the VexoDemux
 * that each element owns. Creating an element makes its sink pad and then its demuxer. Activating
 * that pad checks that upstream can be read at random, then starts the demuxer in pull mode;
 * seeks, navigation, the lead property and state changes reach it from the application's side. The
 * demuxer lives until the element is finalized.
 */
#include "gst/DemuxElement.h"

#include "gst/Caps.h"
#include "gst/VexoDemux.h"

// The event and pushing sources declare this category extern, so it is defined once, outside the
// namespace.
GST_DEBUG_CATEGORY(vexo_demux_debug);
#define GST_CAT_DEFAULT vexo_demux_debug

namespace vexo::gst {

namespace {

// The parent must stay the first member, since the same pointer is used as GstElement and as
// DemuxElement. GObject allocates the memory and runs no C++ constructors, hence the plain
// pointers.
struct DemuxElement {
    GstElement parent;
    GstPad* sinkPad;
    VexoDemux* demux;
};

struct DemuxElementClass {
    GstElementClass parent;
};

GstElementClass* parentClass = nullptr;

DemuxElement* elementOf(gpointer object) { return reinterpret_cast<DemuxElement*>(object); }

// An unlinked pad fails the query and ends in the same error as a source that cannot seek. On
// success, activating the mode leads to activateSinkMode.
gboolean activateSink(GstPad* pad, GstObject*) {
    GstQuery* query = gst_query_new_scheduling();
    const bool pull = gst_pad_peer_query(pad, query) &&
                      gst_query_has_scheduling_mode_with_flags(query, GST_PAD_MODE_PULL, GST_SCHEDULING_FLAG_SEEKABLE);
    gst_query_unref(query);
    if (!pull) {
        GST_ELEMENT_ERROR(GST_PAD_PARENT(pad), STREAM, FAILED,
                          ("vexodemux reads its file at random: the source upstream cannot be read so"), (nullptr));
        return FALSE;
    }
    return gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, TRUE);
}

gboolean activateSinkMode(GstPad*, GstObject* parent, GstPadMode mode, gboolean active) {
    if (mode != GST_PAD_MODE_PULL) return FALSE;
    return elementOf(parent)->demux->activate(active != FALSE) ? TRUE : FALSE;
}

// The event is owned here: sourceEvent releases it whether handled or not, and the parent takes it
// over in the default case, so it must not be released again.
gboolean sendEvent(GstElement* element, GstEvent* event) {
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_SEEK:
    case GST_EVENT_NAVIGATION:
    case GST_EVENT_SELECT_STREAMS:
    case GST_EVENT_TOC_SELECT: return elementOf(element)->demux->sourceEvent(event) ? TRUE : FALSE;
    default: return parentClass->send_event(element, event);
    }
}

enum { kPropLead = 1 };

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    if (id == kPropLead)
        elementOf(object)->demux->setLead(g_value_get_uint64(value));
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    if (id == kPropLead)
        g_value_set_uint64(value, elementOf(object)->demux->lead());
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
}

// The parent goes first because it activates and deactivates the pads. The wake follows even if it
// failed, so that paceTo does not sleep out a wait worked out for the old state.
GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    const GstStateChangeReturn result = parentClass->change_state(element, transition);
    // A wait for the playback to catch up ends when it stops playing.
    elementOf(element)->demux->wake();
    return result;
}

void finalize(GObject* object) {
    delete elementOf(object)->demux;
    G_OBJECT_CLASS(parentClass)->finalize(object);
}

// The type repeats kFileMediaType from Caps.h; the two must change together.
GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-vexo"));
GstStaticPadTemplate videoTemplate =
    GST_STATIC_PAD_TEMPLATE("video", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate audioTemplate =
    GST_STATIC_PAD_TEMPLATE("audio", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate subtitleTemplate =
    GST_STATIC_PAD_TEMPLATE("subtitle", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS_ANY);

void classInit(gpointer klass, gpointer) {
    parentClass = GST_ELEMENT_CLASS(g_type_class_peek_parent(klass));
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->finalize = finalize;
    object->set_property = setProperty;
    object->get_property = getProperty;
    // The -1 is G_MAXUINT64, which paceTo takes as no valid time and so does not wait. With a lead
    // of 1 s and playback at 5 s, a picture at 6 s passes at once and one at 7 s waits about a
    // second.
    g_object_class_install_property(
        object, kPropLead,
        g_param_spec_uint64("lead", "Lead", "How far ahead of the playback to read, in nanoseconds (-1: no bound)", 0,
                            G_MAXUINT64, kDefaultLead,
                            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    element->send_event = sendEvent;
    element->change_state = changeState;
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &videoTemplate);
    gst_element_class_add_static_pad_template(element, &audioTemplate);
    gst_element_class_add_static_pad_template(element, &subtitleTemplate);
    gst_element_class_set_static_metadata(element, "Vexo demuxer", "Codec/Demuxer",
                                          "Plays extended AVI files with their menus, audio tracks and subtitles",
                                          "VexoMedia");
}

void instanceInit(GTypeInstance* instance, gpointer klass) {
    DemuxElement* self = elementOf(instance);
    self->sinkPad =
        gst_pad_new_from_template(gst_element_class_get_pad_template(GST_ELEMENT_CLASS(klass), "sink"), "sink");
    gst_pad_set_activate_function(self->sinkPad, activateSink);
    gst_pad_set_activatemode_function(self->sinkPad, activateSinkMode);
    // The element takes over the pad's reference, so sinkPad is a borrowed pointer.
    gst_element_add_pad(GST_ELEMENT(self), self->sinkPad);
    // Made last, as it needs the finished pad. The callbacks use demux without a null check.
    self->demux = new VexoDemux(GST_ELEMENT(self), self->sinkPad);
}

}  // namespace

// The once guard lets one thread register the type while others wait; later calls return the
// stored value.
GType demuxElementType() {
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        const GTypeInfo info = {sizeof(DemuxElementClass), nullptr, nullptr,      classInit, nullptr, nullptr,
                                sizeof(DemuxElement),      0,       instanceInit, nullptr};
        const GType t = g_type_register_static(GST_TYPE_ELEMENT, "GstVexoDemux", &info, GTypeFlags{});
        g_once_init_leave(&type, t);
    }
    return type;
}

// The cast is unchecked, so the element must be a vexodemux. The pointer is borrowed and ends with
// the element.
VexoDemux* demuxOf(GstElement* element) { return elementOf(element)->demux; }

}  // namespace vexo::gst
