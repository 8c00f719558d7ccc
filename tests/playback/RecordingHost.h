// A PlaybackHost that keeps the filter's flags and writes down every call, for the controller's tests.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "playback/PlaybackHost.h"

namespace vexo::test {

// Stands in for the filter behind the playback controller: notifications are appended as text to a
// log under a mutex, while flags live in atomics, so the controller may call from one thread as a
// test looks on from another. Tests set the public fields to steer what the host answers, then
// compare the log's text and order. The queries and setSeekPending leave no entry.
class RecordingHost final : public PlaybackHost {
public:
    void setMenuMode(bool on) override {
        note(on ? "menuMode on" : "menuMode off");
        menuMode_ = on;
    }
    bool menuMode() const override { return menuMode_; }
    bool restartOnTitleChange() const override { return restart; }
    void setTitleChanged() override {
        note("titleChanged");
        titleChanged = true;
    }
    void setControllerSeek() override {
        note("controllerSeekFlag");
        controllerSeekFlag = true;
    }
    void setSeekPending(bool on) override { seekPending_ = on; }
    bool seekPending() const override { return seekPending_; }
    bool stopped() const override { return isStopped; }
    std::uint32_t currentVideoChunk() const override { return videoChunk; }

    void markMediaTypeChanged() override { note("mediaTypeChanged"); }
    void clearFinished() override { note("clearFinished"); }
    void resetTiming() override { note("resetTiming"); }
    void setTiming(std::int64_t frameDuration, std::int64_t titleDuration) override {
        note("timing " + std::to_string(frameDuration) + " " + std::to_string(titleDuration));
    }
    void audioOn() override { note("audioOn"); }
    void audioOff() override { note("audioOff"); }
    void subtitleOn() override { note("subtitleOn"); }
    void subtitleOff() override { note("subtitleOff"); }
    void overlayClear() override { note("overlayClear"); }
    void clearSubpicture() override { note("clearSubpicture"); }
    void publishTrackList() override { note("publishTrackList"); }
    void notifyCurrentTracks() override { note("notifyCurrentTracks"); }
    void eventCallback(MenuEventId event, std::int32_t a, std::int32_t b) override {
        note("callback " + std::to_string(toInt(event)) + " " + std::to_string(a) + " " + std::to_string(b));
        // Called after note has released the lock, so the callback may itself read the log or call
        // the host without deadlocking. Set it before other threads can raise events, as the
        // function object is not guarded.
        if (onCallback) onCallback(event);
    }
    void requestRestart() override { note("requestRestart"); }
    void controllerSeek() override {
        // The entry records whether a seek was pending at the moment of the call. Only the
        // controller's flag is cleared here; the pending state stays until flush or
        // setSeekPending(false).
        note(seekPending_ ? "controllerSeek pending" : "controllerSeek idle");
        controllerSeekFlag = false;
    }
    void flush() override {
        note("flush");
        controllerSeekFlag = false;
        seekPending_ = false;
    }

    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    std::vector<std::string> takeCalls() {
        std::lock_guard<std::mutex> guard(lock_);
        // Empties the log in the same locked step, so no entry is lost or returned twice between
        // two takes.
        return std::exchange(calls_, {});
    }
    bool called(const std::string& call) const {
        // Searches a copy. Holding the lock here would deadlock, because calls() takes the same
        // non-recursive mutex. The whole entry must match, arguments included, as in "timing
        // 400000 0".
        const auto all = calls();
        return std::find(all.begin(), all.end(), call) != all.end();
    }

    std::atomic<bool> restart{false};
    std::atomic<bool> isStopped{false};
    std::atomic<std::uint32_t> videoChunk{0};
    // Stays true once set, until a test resets it.
    std::atomic<bool> titleChanged{false};
    std::atomic<bool> controllerSeekFlag{false};
    std::function<void(MenuEventId)> onCallback;

private:
    void note(std::string call) {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(std::move(call));
    }

    std::atomic<bool> menuMode_{false};
    std::atomic<bool> seekPending_{false};
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

}  // namespace vexo::test
