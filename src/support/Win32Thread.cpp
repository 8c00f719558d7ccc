/*
 * Runs a callable on a new thread by handing it over as a heap copy. Start owns the copy until
 * CreateThread succeeds, and deletes it on failure. After that Run owns it and deletes it once the
 * body has returned, so the Win32Thread object may be gone by then.
 */
#include "support/Win32Thread.h"

#include <memory>
#include <new>

namespace vexo {

bool Win32Thread::Start(std::function<void()> body) {
    if (m_hThread || !body) return false;
    auto* handed = new (std::nothrow) std::function<void()>(std::move(body));
    if (!handed) return false;
    DWORD id = 0;
    m_hThread = CreateThread(nullptr, 0, &Win32Thread::Run, handed, 0, &id);
    if (!m_hThread) {
        delete handed;
        return false;
    }
    m_Id = id;
    return true;
}

bool Win32Thread::Wait(DWORD timeoutMs) const {
    return !m_hThread || WaitForSingleObject(m_hThread, timeoutMs) == WAIT_OBJECT_0;
}

void Win32Thread::Close() {
    if (m_hThread) CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_Id = 0;
}

DWORD WINAPI Win32Thread::Run(LPVOID body) {
    const std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(body));
    (*run)();
    return 0;
}

}  // namespace vexo
