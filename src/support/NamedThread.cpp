/*
 * Runs one body function on a Win32 thread that Start creates and Stop ends by agreement. The body
 * receives the object, finds its data through the name table and polls StopRequested. A body must
 * be set before Start. The handle stays open after the body returns, until Stop or the next Start
 * closes it.
 */
#include "support/NamedThread.h"

namespace vexo {

// The table holds plain pointers and owns nothing; lock_ keeps this one alive.
NamedThread::NamedThread() : lock_(std::make_unique<Win32Semaphore>()) { objects_["mutex"] = lock_.get(); }

NamedThread::~NamedThread() { Stop(); }

void NamedThread::Register(void* object, const std::string& name) {
    if (name.empty()) return;
    std::lock_guard lock(objectsMutex_);
    objects_[name] = object;
}

void* NamedThread::Lookup(const std::string& name) const {
    std::lock_guard lock(objectsMutex_);
    const auto found = objects_.find(name);
    return found != objects_.end() ? found->second : nullptr;
}

void NamedThread::SetBody(Body body) {
    body_.store(body, std::memory_order_release);
    Register(reinterpret_cast<void*>(body), "threadfunc");
}

DWORD WINAPI NamedThread::threadProc(LPVOID self) {
    auto& thread = *static_cast<NamedThread*>(self);
    // The body's result is dropped: the thread exits with 0.
    if (Body body = thread.body_.load(std::memory_order_acquire)) body(thread);
    return 0;
}

HANDLE NamedThread::handle() const {
    std::lock_guard lock(handleMutex_);
    return thread_;
}

HANDLE NamedThread::Start() {
    if (body_.load(std::memory_order_acquire) == nullptr) return nullptr;
    std::lock_guard lock(handleMutex_);
    if (thread_ != nullptr) {
        DWORD code = 0;
        // STILL_ACTIVE is 259, which the 0 from threadProc or Terminate cannot be mistaken for.
        if (GetExitCodeThread(thread_, &code) && code == STILL_ACTIVE) return thread_;
        // The body ended by itself and nobody stopped it: its handle is done with, and a flag it raised by
        // stopping itself belongs to that run, not to the next.
        CloseHandle(thread_);
        thread_ = nullptr;
        stopRequested_.store(false, std::memory_order_release);
    }
    // Created under the mutex, so a body that asks for its handle at once waits until thread_ and
    // threadId_ are set.
    thread_ = CreateThread(nullptr, 0, &NamedThread::threadProc, this, 0, &threadId_);
    return thread_;
}

void NamedThread::Stop() {
    HANDLE thread = nullptr;
    {
        std::lock_guard lock(handleMutex_);
        if (thread_ == nullptr) return;
        stopRequested_.store(true, std::memory_order_release);
        if (threadId_ == GetCurrentThreadId()) return;
        // Copied out to wait unlocked: a body calling IsRunning would otherwise block on
        // handleMutex_ and never end.
        thread = thread_;
    }
    // Only the owner stops, starts and closes, so the handle stays valid while unlocked.
    WaitForSingleObject(thread, INFINITE);
    std::lock_guard lock(handleMutex_);
    stopRequested_.store(false, std::memory_order_release);
    CloseHandle(thread_);
    thread_ = nullptr;
    threadId_ = 0;
}

bool NamedThread::IsRunning() const {
    std::lock_guard lock(handleMutex_);
    if (thread_ == nullptr) return false;
    DWORD code = 0;
    return GetExitCodeThread(thread_, &code) && code == STILL_ACTIVE;
}

bool NamedThread::StopRequested() const { return stopRequested_.load(std::memory_order_acquire); }

void NamedThread::Suspend() {
    // Taken even when no thread exists, so Resume must still follow.
    lock_->wait();
    if (HANDLE thread = handle()) SuspendThread(thread);
}

void NamedThread::Resume() {
    lock_->release();
    if (HANDLE thread = handle()) ResumeThread(thread);
}

// Leaves the handle open for a later Stop or Start to close.
void NamedThread::Terminate() {
    if (HANDLE thread = handle()) TerminateThread(thread, 0);
}

}  // namespace vexo
