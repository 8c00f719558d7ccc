/* The control header as a player written in C uses it: its C vtables checked slot by slot at compile time,
   its ids linked and compared, and the event callback set through COBJMACROS with a pointer as context. */
#define COBJMACROS
#include "VexoDemuxControl.h"

#include <stddef.h>

#include "ControlHeaderC.h"

/* The byte offset of a method in the C vtable divided by the size of a pointer, which gives the
   same slot on 32 and 64 bits: 12 / 4 = 3 and 24 / 8 = 3. Slots 0 to 2 are IUnknown's, so an
   interface's own methods begin at 3. */
#define SLOT(iface, method) (offsetof(iface##Vtbl, method) / sizeof(void*))
/* The number of entries in the whole table, IUnknown's three included. */
#define SLOTS(iface) (sizeof(iface##Vtbl) / sizeof(void*))

/* The size catches a method added or dropped, the slot checks below catch two that changed places.
   Callers reach a method by its position alone, so either change would send an existing binary to
   the wrong function. */
_Static_assert(SLOTS(IDemuxMenuControl) == 3 + 43, "IDemuxMenuControl has 43 methods after IUnknown's");
_Static_assert(SLOT(IDemuxMenuControl, SetAudioTrack) == 3, "slot");
_Static_assert(SLOT(IDemuxMenuControl, GetAudioTrack) == 4, "slot");
_Static_assert(SLOT(IDemuxMenuControl, GetAudioTrackCount) == 5, "slot");
_Static_assert(SLOT(IDemuxMenuControl, GetAudioTrackName) == 6, "slot");
_Static_assert(SLOT(IDemuxMenuControl, SetDefaultAudioLanguage) == 7, "slot");
_Static_assert(SLOT(IDemuxMenuControl, GetDefaultAudioLanguage) == 8, "slot");
_Static_assert(SLOT(IDemuxMenuControl, SetAudioOff) == 9, "slot");
_Static_assert(SLOT(IDemuxMenuControl, SetAudioOn) == 10, "slot");
_Static_assert(SLOT(IDemuxMenuControl, SetSubtitleTrack) == 11, "slot");
_Static_assert(SLOT(IDemuxMenuControl, GetSubtitleTrack) == 12, "slot");
_Static_assert(SLOT(IDemuxMenuControl, GetSubtitleTrackCount) == 13, "slot");
_Static_assert(SLOT(IDemuxMenuControl, GetSubtitleTrackName) == 14, "slot");
_Static_assert(SLOT(IDemuxMenuControl, SetDefaultSubtitleLanguage) == 15, "slot");
_Static_assert(SLOT(IDemuxMenuControl, GetDefaultSubtitleLanguage) == 16, "slot");
_Static_assert(SLOT(IDemuxMenuControl, SetSubtitleOn) == 17, "slot");
_Static_assert(SLOT(IDemuxMenuControl, SetSubtitleOff) == 18, "slot");
_Static_assert(SLOT(IDemuxMenuControl, SetChapter) == 19, "slot");
/* Reserved entries are named after the slot they fill. Removing this one would move
   GetChapterCount from 21 to 20, and each method after it as well. */
_Static_assert(SLOT(IDemuxMenuControl, Reserved20) == 20, "slot");
_Static_assert(SLOT(IDemuxMenuControl, GetChapterCount) == 21, "slot");
_Static_assert(SLOT(IDemuxMenuControl, GetChapterName) == 22, "slot");
_Static_assert(SLOT(IDemuxMenuControl, SetTitle) == 23, "slot");
_Static_assert(SLOT(IDemuxMenuControl, GetCurrentTitle) == 24, "slot");
_Static_assert(SLOT(IDemuxMenuControl, GetTitleCount) == 25, "slot");
_Static_assert(SLOT(IDemuxMenuControl, GetTitleName) == 26, "slot");
_Static_assert(SLOT(IDemuxMenuControl, GoToRootMenu) == 27, "slot");
_Static_assert(SLOT(IDemuxMenuControl, HasRootMenu) == 28, "slot");
_Static_assert(SLOT(IDemuxMenuControl, HasTitleMenu) == 29, "slot");
/* Slots 30 to 32 and 34 to 36 are reserved around GoToTitleMenu, which must stay at 33. */
_Static_assert(SLOT(IDemuxMenuControl, Reserved30) == 30, "slot");
_Static_assert(SLOT(IDemuxMenuControl, Reserved31) == 31, "slot");
_Static_assert(SLOT(IDemuxMenuControl, Reserved32) == 32, "slot");
_Static_assert(SLOT(IDemuxMenuControl, GoToTitleMenu) == 33, "slot");
_Static_assert(SLOT(IDemuxMenuControl, Reserved34) == 34, "slot");
_Static_assert(SLOT(IDemuxMenuControl, Reserved35) == 35, "slot");
_Static_assert(SLOT(IDemuxMenuControl, Reserved36) == 36, "slot");
_Static_assert(SLOT(IDemuxMenuControl, Select) == 37, "slot");
_Static_assert(SLOT(IDemuxMenuControl, Up) == 38, "slot");
_Static_assert(SLOT(IDemuxMenuControl, Down) == 39, "slot");
_Static_assert(SLOT(IDemuxMenuControl, Right) == 40, "slot");
_Static_assert(SLOT(IDemuxMenuControl, Left) == 41, "slot");
_Static_assert(SLOT(IDemuxMenuControl, PointerMove) == 42, "slot");
_Static_assert(SLOT(IDemuxMenuControl, PointerClick) == 43, "slot");
_Static_assert(SLOT(IDemuxMenuControl, IsInMenu) == 44, "slot");
/* Slot 45 is the last of 46, so the checks cover the interface's own slots from 3 to the end. */
_Static_assert(SLOT(IDemuxMenuControl, SetExternalControllerEnabled) == 45, "slot");

/* 10 entries in all: slots 3 to 9 are the interface's own, with 6 and 7 reserved. */
_Static_assert(SLOTS(IDemuxPlaybackControl) == 3 + 7, "IDemuxPlaybackControl has 7 methods after IUnknown's");
_Static_assert(SLOT(IDemuxPlaybackControl, SetTrickStep) == 3, "slot");
_Static_assert(SLOT(IDemuxPlaybackControl, TrickStepDown) == 4, "slot");
_Static_assert(SLOT(IDemuxPlaybackControl, TrickStepUp) == 5, "slot");
_Static_assert(SLOT(IDemuxPlaybackControl, Reserved6) == 6, "slot");
_Static_assert(SLOT(IDemuxPlaybackControl, Reserved7) == 7, "slot");
_Static_assert(SLOT(IDemuxPlaybackControl, SetAcceptPlainFiles) == 8, "slot");
_Static_assert(SLOT(IDemuxPlaybackControl, SetRestartOnTitleChange) == 9, "slot");

/* These three methods also appear in the interfaces above, but at other slots: SetAcceptPlainFiles
   is 4 here and 8 in IDemuxPlaybackControl. A pointer to one interface therefore cannot stand in
   for the other. */
_Static_assert(SLOTS(IDemuxSettings) == 3 + 3, "IDemuxSettings has 3 methods after IUnknown's");
_Static_assert(SLOT(IDemuxSettings, SetExternalControllerEnabled) == 3, "slot");
_Static_assert(SLOT(IDemuxSettings, SetAcceptPlainFiles) == 4, "slot");
_Static_assert(SLOT(IDemuxSettings, SetRestartOnTitleChange) == 5, "slot");

_Static_assert(SLOTS(IDemuxCallback) == 3 + 1, "IDemuxCallback has 1 method after IUnknown's");
_Static_assert(SLOT(IDemuxCallback, SetEventCallback) == 3, "slot");

/* 24 entries in all. The 17 methods checked by name fill slots 7 to 23; four others take slots 3
   to 6, which makes 21. */
_Static_assert(SLOTS(IExternalController) == 3 + 21, "IExternalController has 21 methods after IUnknown's");
_Static_assert(SLOT(IExternalController, SetFileName) == 7, "slot");
_Static_assert(SLOT(IExternalController, Register) == 8, "slot");
_Static_assert(SLOT(IExternalController, GetCommand) == 9, "slot");
_Static_assert(SLOT(IExternalController, BeginTrackList) == 10, "slot");
_Static_assert(SLOT(IExternalController, AddAudioTrack) == 11, "slot");
_Static_assert(SLOT(IExternalController, AddSubtitleTrack) == 12, "slot");
_Static_assert(SLOT(IExternalController, AddMenu) == 13, "slot");
_Static_assert(SLOT(IExternalController, AddChapter) == 14, "slot");
_Static_assert(SLOT(IExternalController, SetMetadata) == 15, "slot");
_Static_assert(SLOT(IExternalController, EndTrackList) == 16, "slot");
_Static_assert(SLOT(IExternalController, Detach) == 17, "slot");
_Static_assert(SLOT(IExternalController, GetPreferredAudioLanguage) == 18, "slot");
_Static_assert(SLOT(IExternalController, GetPreferredSubtitleLanguage) == 19, "slot");
_Static_assert(SLOT(IExternalController, SetCurrentAudioTrack) == 20, "slot");
_Static_assert(SLOT(IExternalController, SetCurrentSubtitleTrack) == 21, "slot");
_Static_assert(SLOT(IExternalController, SetDuration) == 22, "slot");
_Static_assert(SLOT(IExternalController, SetFileSize) == 23, "slot");

/* Windows' boolean is a single byte, unlike the four-byte BOOL; swapping the two would change the
   parameters of the methods that use it. */
_Static_assert(sizeof(boolean) == 1, "booleans are one byte");
_Static_assert(sizeof(ULONG_PTR) == sizeof(void*), "the callback context holds a pointer");
_Static_assert(sizeof(LONG) == 4, "i32 values are 32 bits in both builds");

/* Returns 0 when each id matches, otherwise the position of the first wrong one counted from 1. A
   mismatch in IID_IDemuxSettings, the third entry, gives 3. Taking the addresses also makes the
   link fail if an id is declared but defined nowhere. */
int vexoCFirstWrongId(void) {
    static const struct {
        const GUID* id;
        /* Written out as a value, so a changed id is compared with a separate copy and not with
           itself. */
        GUID expected;
    } ids[] = {
        {&IID_IDemuxMenuControl, {0x9077ED36, 0x1DD6, 0x441C, {0x81, 0xB3, 0x02, 0xAE, 0xB8, 0x71, 0x1D, 0xEF}}},
        {&IID_IDemuxPlaybackControl, {0x1E90F5F6, 0x6917, 0x43DD, {0xBF, 0x9A, 0x4F, 0x21, 0xC1, 0x88, 0xF8, 0x02}}},
        {&IID_IDemuxSettings, {0xAAC1AE70, 0x06E4, 0x48FB, {0xB8, 0x87, 0x42, 0x85, 0x92, 0xFE, 0x49, 0x65}}},
        {&IID_IDemuxCallback, {0x749775AF, 0x7785, 0x4250, {0xA3, 0x49, 0x53, 0x8B, 0x45, 0x95, 0xEB, 0x60}}},
        {&IID_IExternalController, {0x959F112D, 0xEA4D, 0x4117, {0x80, 0x3A, 0x28, 0xAC, 0x64, 0x65, 0xFE, 0xC0}}},
        {&CLSID_ExternalController, {0xA0717E52, 0x8AC8, 0x4DD9, {0x86, 0x82, 0x0B, 0x76, 0x77, 0x51, 0x25, 0xE6}}},
    };
    for (size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i) {
        /* In C IsEqualGUID takes pointers, where C++ takes references. One is added to the index
           so that a mismatch in the first entry is not mistaken for success. */
        if (!IsEqualGUID(ids[i].id, &ids[i].expected)) return (int)i + 1;
    }
    return 0;
}

/* The calling convention is spelled out because on 32-bit x86 it decides who clears the arguments
   from the stack, and it has to agree with the callback type. */
static void __cdecl onEvent(LONG eventNumber, LONG firstArgument, LONG secondArgument, ULONG_PTR context) {
    /* The context is the pointer that vexoCSetEventCallback passed as an integer, so the structure
       must stay alive for as long as events can arrive. */
    struct VexoCEventSeen* seen = (struct VexoCEventSeen*)context;
    seen->eventNumber = eventNumber;
    seen->firstArgument = firstArgument;
    seen->secondArgument = secondArgument;
    /* The other fields keep only the latest event, while this one adds up. It counts on from
       whatever value the caller put there, as nothing here resets it. */
    seen->calls += 1;
}

/* Stores only the address of seen with the filter; the caller keeps ownership of the structure. */
HRESULT vexoCSetEventCallback(IUnknown* filter, struct VexoCEventSeen* seen) {
    IDemuxCallback* callback = NULL;
    /* The macros from COBJMACROS stand in for C++ method calls and go through the object's lpVtbl.
       Success brings a reference on the callback interface that has to be released below. */
    HRESULT hr = IUnknown_QueryInterface(filter, &IID_IDemuxCallback, (void**)&callback);
    /* A failed query gives no reference, so there is nothing to release on this path. */
    if (FAILED(hr)) return hr;
    hr = IDemuxCallback_SetEventCallback(callback, onEvent, (ULONG_PTR)seen);
    /* Released whether or not the callback was accepted; hr still holds the result of setting it
       and is what the caller gets. */
    IDemuxCallback_Release(callback);
    return hr;
}
