#include "platform/baseclasses/COutputQueueHolder.h"

#include <new>

COutputQueueHolder::Use::Use(COutputQueueHolder& holder) : m_Holder(holder) {
    std::lock_guard<std::mutex> lock(holder.m_Lock);
    m_pQueue = holder.m_pQueue.get();
    // Reading the pointer and counting the user happen under one lock, so Destroy cannot take the
    // queue between the two steps.
    if (m_pQueue) ++holder.m_cUsers;
}

COutputQueueHolder::Use::~Use() {
    // A Use that found no queue was never counted, so it must not lower the count.
    if (!m_pQueue) return;
    std::lock_guard<std::mutex> lock(m_Holder.m_Lock);
    if (--m_Holder.m_cUsers == 0) m_Holder.m_Changed.notify_all();
}

HRESULT COutputQueueHolder::Create(IPin* pInputPin, BOOL bAuto, BOOL bQueue, LONG lBatchSize, BOOL bBatchExact,
                                   LONG lListSize, DWORD dwPriority) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_pQueue) return S_OK;
    }
    HRESULT hr = S_OK;
    std::unique_ptr<COutputQueue> queue(
        new (std::nothrow) COutputQueue(pInputPin, &hr, bAuto, bQueue, lBatchSize, bBatchExact, lListSize, dwPriority));
    if (!queue) return E_OUTOFMEMORY;
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_pQueue) m_pQueue = std::move(queue);
    return S_OK;
}

void COutputQueueHolder::Destroy() {
    std::unique_ptr<COutputQueue> queue;
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        // A Destroy under way elsewhere: this one too returns only once the queue is gone.
        m_Changed.wait(lock, [this] { return !m_bDestroying; });
        if (!m_pQueue) return;
        // Calls that found the queue finish first; new calls already see none.
        queue = std::move(m_pQueue);
        // Set in the same locked section that empties m_pQueue; otherwise a second Destroy could
        // see no queue and return before the deletion is done.
        m_bDestroying = true;
        m_Changed.wait(lock, [this] { return m_cUsers == 0; });
    }
    // Deleted outside the lock: the queue's destructor joins the delivery thread.
    queue.reset();
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bDestroying = false;
    }
    m_Changed.notify_all();
}

bool COutputQueueHolder::Exists() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_pQueue != nullptr;
}

// Consumes the caller's reference whether or not a queue exists.
HRESULT COutputQueueHolder::Receive(IMediaSample* pSample) {
    if (!pSample) return E_POINTER;
    Use use(*this);
    if (!use.get()) {
        pSample->Release();
        return S_OK;
    }
    return use.get()->Receive(pSample);
}

HRESULT COutputQueueHolder::EOS() {
    Use use(*this);
    if (use.get()) use.get()->EOS();
    return S_OK;
}

HRESULT COutputQueueHolder::BeginFlush() {
    Use use(*this);
    if (use.get()) use.get()->BeginFlush();
    return S_OK;
}

HRESULT COutputQueueHolder::EndFlush() {
    Use use(*this);
    if (use.get()) use.get()->EndFlush();
    return S_OK;
}

HRESULT COutputQueueHolder::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    Use use(*this);
    if (use.get()) use.get()->NewSegment(tStart, tStop, dRate);
    return S_OK;
}
