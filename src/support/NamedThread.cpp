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

void NamedThread::run() {
    if (Body body = body_.load(std::memory_order_acquire)) body(*this);
}

HANDLE NamedThread::handle() const {
    std::lock_guard lock(handleMutex_);
    return thread_.Handle();
}

HANDLE NamedThread::Start() {
    if (body_.load(std::memory_order_acquire) == nullptr) return nullptr;
    std::lock_guard lock(handleMutex_);
    if (thread_.Started()) {
        if (thread_.Running()) return thread_.Handle();
        // The body ended by itself and nobody stopped it: its handle is done with, and a flag it raised by
        // stopping itself belongs to that run, not to the next.
        thread_.Close();
        stopRequested_.store(false, std::memory_order_release);
    }
    thread_.Start([this] { run(); });
    return thread_.Handle();
}

void NamedThread::Stop() {
    {
        std::lock_guard lock(handleMutex_);
        if (!thread_.Started()) return;
        stopRequested_.store(true, std::memory_order_release);
        if (thread_.Id() == GetCurrentThreadId()) return;
    }
    // Only the owner stops, starts and closes, so the thread stays as it is while unlocked.
    thread_.Wait(INFINITE);
    std::lock_guard lock(handleMutex_);
    stopRequested_.store(false, std::memory_order_release);
    thread_.Close();
}

bool NamedThread::IsRunning() const {
    std::lock_guard lock(handleMutex_);
    return thread_.Running();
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
