// The player's entry points of "Vexo Demux": IDemuxMenuControl, IDemuxPlaybackControl and IDemuxCallback.
// Each is a part of the filter object that shares its IUnknown (QueryInterface, AddRef and Release are
// the filter's) and carries a call over to the filter, its track operations or its playback controller.
#pragma once

#include "VexoDemuxControl.h"

#include "playback/DemuxUtility.h"

#include <chrono>
#include <cstdint>

namespace vexo {

class CVexoWowDemux;
class DemuxPlaybackHost;
class DemuxTracks;
class ExternalControllerLink;

// How long a method that posts a menu event waits for the main thread to have dispatched it. The main
// thread dispatches between two chunks, so only a thread held up downstream (a paused graph whose buffers
// are all held) takes this long.
inline constexpr std::chrono::milliseconds kPostAndWaitBound{5000};

// Results of a method that posts and waits, besides S_OK (dispatched) and E_FAIL (no file, or no main
// thread: nothing posted): posted from the main thread itself (inside the event callback), not waited for;
// the main thread ended before it dispatched the event; the bound passed (the event stays queued).
inline constexpr HRESULT kPostedOnMainThread = S_FALSE;
inline constexpr HRESULT kMainThreadEnded = E_ABORT;
inline constexpr HRESULT kDispatchTimedOut = HRESULT_FROM_WIN32(ERROR_TIMEOUT);

class CDemuxMenuControl final : public IDemuxMenuControl {
public:
    // The filter gives the object's identity, its state and its main thread; the tracks, the controller
    // and the link answer the calls.
    CDemuxMenuControl(CVexoWowDemux& demux, DemuxUtility& controller, DemuxTracks& tracks, ExternalControllerLink& link)
        : m_Demux(demux), m_Controller(controller), m_Tracks(tracks), m_Link(link) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE SetAudioTrack(LONG track) override;
    HRESULT STDMETHODCALLTYPE GetAudioTrack(LONG* stream) override;
    HRESULT STDMETHODCALLTYPE GetAudioTrackCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE GetAudioTrackName(LONG track, WCHAR* buffer, LONG capacity) override;
    HRESULT STDMETHODCALLTYPE SetDefaultAudioLanguage(LPCSTR language) override;
    HRESULT STDMETHODCALLTYPE GetDefaultAudioLanguage(char language[2]) override;
    HRESULT STDMETHODCALLTYPE SetAudioOff() override;
    HRESULT STDMETHODCALLTYPE SetAudioOn() override;
    HRESULT STDMETHODCALLTYPE SetSubtitleTrack(LONG track) override;
    HRESULT STDMETHODCALLTYPE GetSubtitleTrack(LONG* track) override;
    HRESULT STDMETHODCALLTYPE GetSubtitleTrackCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE GetSubtitleTrackName(LONG track, WCHAR* buffer, LONG capacity) override;
    HRESULT STDMETHODCALLTYPE SetDefaultSubtitleLanguage(LPCSTR language) override;
    HRESULT STDMETHODCALLTYPE GetDefaultSubtitleLanguage(char language[2]) override;
    HRESULT STDMETHODCALLTYPE SetSubtitleOn() override;
    HRESULT STDMETHODCALLTYPE SetSubtitleOff() override;
    HRESULT STDMETHODCALLTYPE SetChapter(LONG chapter) override;
    HRESULT STDMETHODCALLTYPE Reserved20(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChapterCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE GetChapterName(LONG chapter, WCHAR* buffer, LONG capacity) override;
    HRESULT STDMETHODCALLTYPE SetTitle(LONG title) override;
    HRESULT STDMETHODCALLTYPE GetCurrentTitle(LONG* title) override;
    HRESULT STDMETHODCALLTYPE GetTitleCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE GetTitleName(LONG title, WCHAR* buffer, LONG capacity) override;
    HRESULT STDMETHODCALLTYPE GoToRootMenu() override;
    HRESULT STDMETHODCALLTYPE HasRootMenu(boolean* has) override;
    HRESULT STDMETHODCALLTYPE HasTitleMenu(boolean* has) override;
    HRESULT STDMETHODCALLTYPE Reserved30(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved31(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved32(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoToTitleMenu() override;
    HRESULT STDMETHODCALLTYPE Reserved34() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved35() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved36() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Select() override;
    HRESULT STDMETHODCALLTYPE Up() override;
    HRESULT STDMETHODCALLTYPE Down() override;
    HRESULT STDMETHODCALLTYPE Right() override;
    HRESULT STDMETHODCALLTYPE Left() override;
    HRESULT STDMETHODCALLTYPE PointerMove(LONG x, LONG y) override;
    HRESULT STDMETHODCALLTYPE PointerClick(LONG x, LONG y) override;
    HRESULT STDMETHODCALLTYPE IsInMenu(boolean* inMenu) override;
    HRESULT STDMETHODCALLTYPE SetExternalControllerEnabled(boolean enabled) override;

private:
    // Posts the event and waits for its dispatch (see the results above). unlessStopped posts nothing
    // while the filter is stopped, and then only waits for what is queued.
    HRESULT PostAndWait(MenuEventId event, std::int32_t a, std::int32_t b, bool unlessStopped = false);

    CVexoWowDemux& m_Demux;
    DemuxUtility& m_Controller;
    DemuxTracks& m_Tracks;
    ExternalControllerLink& m_Link;
};

class CDemuxPlaybackControl final : public IDemuxPlaybackControl {
public:
    explicit CDemuxPlaybackControl(CVexoWowDemux& demux) : m_Demux(demux) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE SetTrickStep(LONG step) override;
    HRESULT STDMETHODCALLTYPE TrickStepDown(LONG* step) override;
    HRESULT STDMETHODCALLTYPE TrickStepUp(LONG* step) override;
    HRESULT STDMETHODCALLTYPE Reserved6(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved7(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAcceptPlainFiles(boolean accept) override;
    HRESULT STDMETHODCALLTYPE SetRestartOnTitleChange(boolean restart) override;

private:
    CVexoWowDemux& m_Demux;
};

class CDemuxCallbackControl final : public IDemuxCallback {
public:
    CDemuxCallbackControl(CVexoWowDemux& demux, DemuxPlaybackHost& host) : m_Demux(demux), m_Host(host) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // A null callback gives E_FAIL and keeps the one set before.
    HRESULT STDMETHODCALLTYPE SetEventCallback(::DemuxEventCallback callback, ULONG_PTR context) override;

private:
    CVexoWowDemux& m_Demux;
    DemuxPlaybackHost& m_Host;
};

}  // namespace vexo
