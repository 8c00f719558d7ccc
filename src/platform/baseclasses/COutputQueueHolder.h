// An output pin's hold on its output queue. Deliveries may come from any thread while the pin's
// Inactive destroys the queue: each call holds the queue in use, and Destroy waits for the calls in
// progress before it deletes the queue, so that no delivery ever reaches a destroyed queue.
#pragma once

#include "platform/baseclasses/COutputQueue.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class COutputQueueHolder {
public:
    COutputQueueHolder() = default;
    ~COutputQueueHolder() { Destroy(); }
    COutputQueueHolder(const COutputQueueHolder&) = delete;
    COutputQueueHolder& operator=(const COutputQueueHolder&) = delete;

    // Makes the queue unless one exists (S_OK then); a queue that reports an error is destroyed again
    // and the error returned.
    HRESULT Create(IPin* pInputPin, BOOL bAuto, BOOL bQueue, LONG lBatchSize, BOOL bBatchExact, LONG lListSize,
                   DWORD dwPriority);
    // From here on deliveries find no queue; returns when the queue has been destroyed (its thread
    // joined, its samples released), also when another Destroy took it. Must not be called from inside
    // a delivery.
    void Destroy();
    bool Exists();

    // Without a queue a sample is released and dropped, and the other calls do nothing; all give S_OK.
    HRESULT Receive(IMediaSample* pSample);
    HRESULT EOS();
    HRESULT BeginFlush();
    HRESULT EndFlush();
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

private:
    // A queue in use for the duration of one call.
    class Use {
    public:
        explicit Use(COutputQueueHolder& holder);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        COutputQueue* get() const { return m_pQueue; }

    private:
        COutputQueueHolder& m_Holder;
        COutputQueue* m_pQueue;
    };

    // m_Lock guards the fields below; m_Changed wakes Destroy when the last call leaves, and other
    // Destroy calls when the one under way has finished. A leaf lock: never held while the queue is called.
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::unique_ptr<COutputQueue> m_pQueue;
    int m_cUsers = 0;
    bool m_bDestroying = false;  // a Destroy has taken the queue and not yet deleted it
};
