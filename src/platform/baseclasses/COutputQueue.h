// Delivers an output pin's samples, ends of stream and new segments to the downstream input pin on a
// thread of its own, in the order they were queued, so that the producer never waits for the consumer.
#pragma once

#include "platform/baseclasses/CUnknown.h"
#include "support/ComPtr.h"
#include "support/Win32Thread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

class COutputQueue : public CBaseObject {
public:
    // pInputPin: the downstream input pin. bAuto: queue only when that pin says its Receive can block
    // (else bQueue decides). lBatchSize: samples handed over per ReceiveMultiple call; with bBatchExact
    // a batch waits until it is full or something other than a sample follows. lListSize is a capacity
    // hint, never a bound: Receive does not block. phr receives the failure to start the thread.
    COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto = TRUE, BOOL bQueue = TRUE, LONG lBatchSize = 1,
                 BOOL bBatchExact = FALSE, LONG lListSize = 10, DWORD dwPriority = THREAD_PRIORITY_NORMAL);
    // Stops and joins the thread, then releases every sample still queued.
    ~COutputQueue() override;

    // Takes the caller's reference on pSample. S_FALSE while flushing; a failure the downstream pin
    // returned earlier is kept and returned (the sample is released) until EndFlush.
    HRESULT Receive(IMediaSample* pSample);
    HRESULT ReceiveMultiple(IMediaSample** ppSamples, long nSamples, long* nSamplesProcessed);
    // Queued behind the samples before them.
    void EOS();
    void NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
    // Drops everything queued and passes BeginFlush downstream on the caller's thread.
    void BeginFlush();
    // Waits until the thread is idle, passes EndFlush downstream, and clears flushing and the kept failure.
    void EndFlush();
    // Sends a partial batch now.
    void SendAnyway();

    BOOL IsQueued() const { return m_bQueue; }
    BOOL IsIdle();
    // The failure the downstream pin returned, or S_OK.
    HRESULT DeliveryResult() const { return m_hr.load(); }

private:
    struct Item {
        enum class Kind { Sample, EndOfStream, NewSegment } kind;
        IMediaSample* sample = nullptr;  // owned reference for Kind::Sample
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        double rate = 1.0;
    };

    void ThreadProc(DWORD dwPriority);
    void Loop();
    // Something may be sent now (under m_Lock).
    bool ReadyToSend() const;
    void DeliverSamples(std::vector<IMediaSample*>& samples);
    void DeliverDirect(Item& item);
    void PassControlItem(Item item);
    void Deliver(Item& item);
    void NoteResult(HRESULT hr);
    static void ReleaseItems(std::deque<Item>& items);

    vexo::ComPtr<IPin> m_pPin;
    vexo::ComPtr<IMemInputPin> m_pInputPin;
    BOOL m_bQueue;
    const LONG m_lBatchSize;
    const BOOL m_bBatchExact;

    // m_Lock guards m_Items, m_bTerminate, m_bDelivering, m_bSendAnyway; m_Work wakes the thread,
    // m_Idle wakes EndFlush when the thread has nothing in hand. A leaf lock: never held across a
    // downstream call or while taking another lock.
    std::mutex m_Lock;
    std::condition_variable m_Work;
    std::condition_variable m_Idle;
    std::deque<Item> m_Items;
    bool m_bTerminate = false;
    bool m_bDelivering = false;
    bool m_bSendAnyway = false;
    // Read by the producer while the thread writes it.
    std::atomic<bool> m_bFlushing{false};
    std::atomic<HRESULT> m_hr{S_OK};
    // A plain Win32Thread, joined by the destructor.
    vexo::Win32Thread m_Thread;
};
