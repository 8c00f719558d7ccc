/*
 * Carries the player's COM calls over to the filter, its tracks, its playback controller and its
 * callback host. Track calls and plain queries are answered directly on the caller's thread. Calls
 * that move playback or work a menu become events: PostAndWait queues one, wakes the main thread
 * and waits a bounded time for its dispatch. Many refusals are S_FALSE, which is a success code,
 * so callers must compare with S_OK to learn whether a request was carried out.
 */
#include "demux/CDemuxControl.h"

#include "demux/CVexoWowDemux.h"

namespace vexo {

namespace {

// An out value of the track operations, given back as the interface's LONG.
template <typename Call>
HRESULT OutLong(LONG* out, Call call) {
    // LONG and std::int32_t are distinct types on Windows, so the value passes through a local
    // instead of a pointer cast.
    if (!out) return E_POINTER;
    // Starts from the caller's value: it is written back even when the call fails, and so stays
    // the same unless the call changed it.
    std::int32_t value = *out;
    const HRESULT hr = call(&value);
    *out = value;
    return hr;
}

}  // namespace

// ---- the filter's IUnknown, shared by every entry point --------------------------------------------------

HRESULT CDemuxMenuControl::QueryInterface(REFIID riid, void** ppv) {
    // The filter's owner answers for all three entry points, so a client that moves between them
    // meets one identity, as COM requires.
    return m_Demux.GetOwner()->QueryInterface(riid, ppv);
}
// No count is kept here: a reference to this interface is a reference to the owner, which keeps
// this part of it alive.
ULONG CDemuxMenuControl::AddRef() { return m_Demux.GetOwner()->AddRef(); }
ULONG CDemuxMenuControl::Release() { return m_Demux.GetOwner()->Release(); }

HRESULT CDemuxPlaybackControl::QueryInterface(REFIID riid, void** ppv) {
    return m_Demux.GetOwner()->QueryInterface(riid, ppv);
}
ULONG CDemuxPlaybackControl::AddRef() { return m_Demux.GetOwner()->AddRef(); }
ULONG CDemuxPlaybackControl::Release() { return m_Demux.GetOwner()->Release(); }

HRESULT CDemuxCallbackControl::QueryInterface(REFIID riid, void** ppv) {
    return m_Demux.GetOwner()->QueryInterface(riid, ppv);
}
ULONG CDemuxCallbackControl::AddRef() { return m_Demux.GetOwner()->AddRef(); }
ULONG CDemuxCallbackControl::Release() { return m_Demux.GetOwner()->Release(); }

// ---- IDemuxMenuControl: tracks ---------------------------------------------------------------------------

HRESULT CDemuxMenuControl::SetAudioTrack(LONG track) { return m_Tracks.SetAudioTrack(track); }
// The numeric track getters go through OutLong, so a null pointer gives E_POINTER before m_Tracks
// is asked.
HRESULT CDemuxMenuControl::GetAudioTrack(LONG* stream) {
    return OutLong(stream, [&](std::int32_t* v) { return m_Tracks.GetAudioTrack(v); });
}
HRESULT CDemuxMenuControl::GetAudioTrackCount(LONG* count) {
    return OutLong(count, [&](std::int32_t* v) { return m_Tracks.GetAudioTrackCount(v); });
}
// Buffer and capacity go on as given; checking them is left to m_Tracks, unlike the chapter and
// title names below, which are checked here.
HRESULT CDemuxMenuControl::GetAudioTrackName(LONG track, WCHAR* buffer, LONG capacity) {
    return m_Tracks.GetAudioTrackName(track, buffer, capacity);
}
HRESULT CDemuxMenuControl::SetDefaultAudioLanguage(LPCSTR language) {
    return m_Tracks.SetDefaultAudioLanguage(language);
}
// As a parameter the array is only a pointer: the compiler does not check that the caller has room
// for two characters.
HRESULT CDemuxMenuControl::GetDefaultAudioLanguage(char language[2]) {
    return m_Tracks.GetDefaultAudioLanguage(language);
}
HRESULT CDemuxMenuControl::SetAudioOff() { return m_Tracks.SetAudioOff(); }
HRESULT CDemuxMenuControl::SetAudioOn() { return m_Tracks.SetAudioOn(); }
HRESULT CDemuxMenuControl::SetSubtitleTrack(LONG track) { return m_Tracks.SetSubtitleTrack(track); }
HRESULT CDemuxMenuControl::GetSubtitleTrack(LONG* track) {
    return OutLong(track, [&](std::int32_t* v) { return m_Tracks.GetSubtitleTrack(v); });
}
HRESULT CDemuxMenuControl::GetSubtitleTrackCount(LONG* count) {
    return OutLong(count, [&](std::int32_t* v) { return m_Tracks.GetSubtitleTrackCount(v); });
}
HRESULT CDemuxMenuControl::GetSubtitleTrackName(LONG track, WCHAR* buffer, LONG capacity) {
    return m_Tracks.GetSubtitleTrackName(track, buffer, capacity);
}
HRESULT CDemuxMenuControl::SetDefaultSubtitleLanguage(LPCSTR language) {
    return m_Tracks.SetDefaultSubtitleLanguage(language);
}
HRESULT CDemuxMenuControl::GetDefaultSubtitleLanguage(char language[2]) {
    return m_Tracks.GetDefaultSubtitleLanguage(language);
}
HRESULT CDemuxMenuControl::SetSubtitleOn() { return m_Tracks.SetSubtitleOn(); }
HRESULT CDemuxMenuControl::SetSubtitleOff() { return m_Tracks.SetSubtitleOff(); }

// ---- IDemuxMenuControl: chapters, titles, menus ----------------------------------------------------------

HRESULT CDemuxMenuControl::PostAndWait(MenuEventId event, std::int32_t a, std::int32_t b, bool unlessStopped) {
    DemuxUtility& playback = m_Controller;
    // Nobody would ever take it out of the queue.
    if (!playback.dispatcherRunning()) return E_FAIL;
    // Pointer events pass unlessStopped and are not queued while the filter is stopped; the other
    // events are queued in either state.
    const bool post = !unlessStopped || !m_Demux.IsStopped();
    // Inside the event callback: the main thread dispatches it once the callback has returned.
    if (m_Demux.OnMainThread()) {
        if (post) playback.post(event, a, b);
        // Waiting here would make the main thread wait for itself until the bound passed.
        return kPostedOnMainThread;
    }
    // Without a post the wait is for what was queued before.
    const std::uint64_t ticket = post ? playback.post(event, a, b) : playback.lastTicket();
    // Comes after the post, so that the woken thread finds the event in the queue.
    m_Demux.WakeMainThread();
    switch (playback.waitForDispatch(ticket, kPostAndWaitBound)) {
    case DemuxUtility::DispatchWait::Dispatched: return S_OK;
    case DemuxUtility::DispatchWait::NoDispatcher: return kMainThreadEnded;
    case DemuxUtility::DispatchWait::TimedOut: return kDispatchTimedOut;
    }
    // Each case above returns; this is reached only by a value outside the three.
    return E_FAIL;
}

HRESULT CDemuxMenuControl::SetChapter(LONG chapter) {
    DemuxUtility& playback = m_Controller;
    // With 12 chapters, 13 is refused and nothing is posted. That S_FALSE has the same value as
    // kPostedOnMainThread, which PostAndWait returns for an event it did queue.
    if (playback.isMenuSegment() || chapter > playback.driver().chapterCount()) return S_FALSE;
    return PostAndWait(MenuEventId::SeekChapter, chapter, 0);
}

HRESULT CDemuxMenuControl::GetChapterCount(LONG* count) {
    if (!count) return E_POINTER;
    // A menu has no chapter count to give: the caller gets -1 with S_FALSE, which SUCCEEDED would
    // accept.
    if (m_Controller.isMenuSegment()) {
        *count = -1;
        return S_FALSE;
    }
    *count = m_Controller.driver().chapterCount();
    return S_OK;
}

HRESULT CDemuxMenuControl::GetChapterName(LONG chapter, WCHAR* buffer, LONG capacity) {
    if (!buffer) return E_POINTER;
    // Done ahead of the tests below, so that every S_FALSE exit comes after the clearing.
    ClearName(buffer, capacity);
    DemuxUtility& playback = m_Controller;
    // The capacity test also keeps capacity - 1 below from going negative; a buffer of 32 asks for
    // at most 31 characters.
    if (playback.isMenuSegment() || !playback.hasMenu() || capacity < 1) return S_FALSE;
    // The menus' names count their characters without the terminator.
    return playback.driver().chapterName(chapter, reinterpret_cast<char16_t*>(buffer), capacity - 1) ? S_OK : S_FALSE;
}

HRESULT CDemuxMenuControl::SetTitle(LONG title) {
    // A file without menus counts as a single title, so there is nothing to switch to and nothing
    // is posted. The title's range is not tested here.
    if (!m_Controller.hasMenu()) return S_FALSE;
    return PostAndWait(MenuEventId::Title, title, 0);
}

HRESULT CDemuxMenuControl::GetCurrentTitle(LONG* title) {
    if (!title) return E_POINTER;
    DemuxUtility& playback = m_Controller;
    // Tested before hasMenu, so that inside a menu the answer is 0 with S_FALSE and not a title
    // number.
    if (playback.isMenuSegment()) {
        *title = 0;
        return S_FALSE;
    }
    if (!playback.hasMenu()) {
        *title = 1;
        return S_OK;
    }
    *title = playback.driver().currentTitleNumber();
    // A number below 1 is still stored for the caller; only the result tells that no title is
    // current.
    return *title < 1 ? S_FALSE : S_OK;
}

HRESULT CDemuxMenuControl::GetTitleCount(LONG* count) {
    if (!count) return E_POINTER;
    DemuxUtility& playback = m_Controller;
    // Agrees with GetCurrentTitle, which gives title 1 for such a file. Unlike the chapter count,
    // this one is also answered inside a menu.
    if (!playback.hasMenu()) {
        *count = 1;
        return S_OK;
    }
    *count = playback.driver().titleCount();
    return *count < 1 ? S_FALSE : S_OK;
}

HRESULT CDemuxMenuControl::GetTitleName(LONG title, WCHAR* buffer, LONG capacity) {
    if (!buffer) return E_POINTER;
    ClearName(buffer, capacity);
    if (capacity < 1) return S_FALSE;
    // No test for a menu here: whether the title has a name is the driver's answer alone.
    return m_Controller.driver().titleName(title, reinterpret_cast<char16_t*>(buffer), capacity - 1) ? S_OK : S_FALSE;
}

// Whether such a menu exists is not tested first; a caller can ask HasRootMenu. S_OK tells that
// the event was dispatched, not that a menu is showing.
HRESULT CDemuxMenuControl::GoToRootMenu() { return PostAndWait(MenuEventId::RootMenu, 0, 0); }

HRESULT CDemuxMenuControl::HasRootMenu(boolean* has) {
    if (!has) return E_POINTER;
    *has = m_Controller.driver().hasRootMenu() ? 1 : 0;
    return S_OK;
}

HRESULT CDemuxMenuControl::HasTitleMenu(boolean* has) {
    if (!has) return E_POINTER;
    *has = m_Controller.driver().hasTitleMenu() ? 1 : 0;
    return S_OK;
}

HRESULT CDemuxMenuControl::GoToTitleMenu() { return PostAndWait(MenuEventId::TitleMenu, 0, 0); }
// The menu keys share one path and differ only in the event; their two arguments are unused and
// zero.
HRESULT CDemuxMenuControl::Select() { return PostAndWait(MenuEventId::Return, 0, 0); }
HRESULT CDemuxMenuControl::Up() { return PostAndWait(MenuEventId::UpArrow, 0, 0); }
HRESULT CDemuxMenuControl::Down() { return PostAndWait(MenuEventId::DownArrow, 0, 0); }
HRESULT CDemuxMenuControl::Right() { return PostAndWait(MenuEventId::RightArrow, 0, 0); }
HRESULT CDemuxMenuControl::Left() { return PostAndWait(MenuEventId::LeftArrow, 0, 0); }

HRESULT CDemuxMenuControl::PointerMove(LONG x, LONG y) {
    // While stopped, the move is dropped, yet the call still waits for events queued earlier and
    // can time out on them.
    const HRESULT hr = PostAndWait(MenuEventId::MouseMove, x, y, true);
    // Turns kPostedOnMainThread into S_OK, so a move made inside the event callback reports
    // success; E_ABORT and the timeout still reach the caller.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CDemuxMenuControl::PointerClick(LONG x, LONG y) {
    const HRESULT hr = PostAndWait(MenuEventId::LeftClick, x, y, true);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CDemuxMenuControl::IsInMenu(boolean* inMenu) {
    if (!inMenu) return E_POINTER;
    *inMenu = m_Controller.isMenuSegment() ? 1 : 0;
    return S_OK;
}

HRESULT CDemuxMenuControl::SetExternalControllerEnabled(boolean enabled) {
    // The interface's boolean is a byte, so any value but zero enables the link.
    m_Link.SetEnabled(enabled != 0);
    return S_OK;
}

// ---- IDemuxPlaybackControl -------------------------------------------------------------------------------

HRESULT CDemuxPlaybackControl::SetTrickStep(LONG step) { return m_Demux.SetTrickStep(step); }

HRESULT CDemuxPlaybackControl::TrickStepDown(LONG* step) {
    // Both step calls hand the caller's LONG in as well as out, since OutLong seeds the value from
    // it.
    return OutLong(step, [&](std::int32_t* v) { return m_Demux.TrickStepDown(v); });
}

HRESULT CDemuxPlaybackControl::TrickStepUp(LONG* step) {
    return OutLong(step, [&](std::int32_t* v) { return m_Demux.TrickStepUp(v); });
}

HRESULT CDemuxPlaybackControl::SetAcceptPlainFiles(boolean accept) {
    m_Demux.SetAcceptPlainFiles(accept != 0);
    return S_OK;
}

HRESULT CDemuxPlaybackControl::SetRestartOnTitleChange(boolean restart) {
    m_Demux.SetRestartOnTitleChange(restart != 0);
    return S_OK;
}

// ---- IDemuxCallback --------------------------------------------------------------------------------------

HRESULT CDemuxCallbackControl::SetEventCallback(::DemuxEventCallback callback, ULONG_PTR context) {
    // Refused before the host is touched, and with E_FAIL, where the null out pointers above give
    // E_POINTER.
    if (!callback) return E_FAIL;
    m_Host.SetEventCallback(callback, context);
    return S_OK;
}

}  // namespace vexo
