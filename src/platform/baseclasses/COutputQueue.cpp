#include "platform/baseclasses/COutputQueue.h"

#include <vector>

using vexo::ComPtr;

COutputQueue::COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto, BOOL bQueue, LONG lBatchSize, BOOL bBatchExact,
                           LONG lListSize, DWORD dwPriority)
    : CBaseObject(L"COutputQueue"),
      m_pPin(pInputPin),
      m_bQueue(bQueue),
      m_lBatchSize(lBatchSize < 1 ? 1 : lBatchSize),
      m_bBatchExact(bBatchExact) {
    (void)lListSize;  // the deque grows as needed; Receive never waits for room
    HRESULT hr = S_OK;
    if (!pInputPin) {
        hr = E_POINTER;
    } else {
        hr = pInputPin->QueryInterface(IID_IMemInputPin, m_pInputPin.putVoid());
        if (SUCCEEDED(hr) && bAuto) m_bQueue = m_pInputPin->ReceiveCanBlock() == S_OK;
    }
    if (SUCCEEDED(hr) && m_bQueue) {
        if (!m_Thread.Start([this, dwPriority] { ThreadProc(dwPriority); })) hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr) && phr) *phr = hr;
}

COutputQueue::~COutputQueue() {
    std::deque<Item> left;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bTerminate = true;
        // The thread takes nothing more: what is queued goes back to its allocator now, not only once a
        // delivery held downstream returns (an upstream GetBuffer may be waiting for it).
        left.swap(m_Items);
    }
    m_Work.notify_all();
    ReleaseItems(left);
    m_Thread.Wait(INFINITE);
    ReleaseItems(m_Items);
}

void COutputQueue::ReleaseItems(std::deque<Item>& items) {
    for (Item& item : items)
        if (item.sample) item.sample->Release();
    items.clear();
}

void COutputQueue::NoteResult(HRESULT hr) {
    // The first failure sticks; the producer sees it on its next Receive.
    HRESULT expected = S_OK;
    if (FAILED(hr)) m_hr.compare_exchange_strong(expected, hr);
}

HRESULT COutputQueue::Receive(IMediaSample* pSample) {
    if (!pSample) return E_POINTER;
    long processed = 0;
    return ReceiveMultiple(&pSample, 1, &processed);
}

HRESULT COutputQueue::ReceiveMultiple(IMediaSample** ppSamples, long nSamples, long* nSamplesProcessed) {
    if (!ppSamples || !nSamplesProcessed) return E_POINTER;
    *nSamplesProcessed = 0;
    if (nSamples <= 0) return S_OK;
    auto releaseAll = [&] {
        for (long i = 0; i < nSamples; ++i)
            if (ppSamples[i]) ppSamples[i]->Release();
    };
    if (m_bFlushing.load()) {
        releaseAll();
        return S_FALSE;
    }
    const HRESULT kept = m_hr.load();
    if (FAILED(kept)) {
        releaseAll();
        return kept;
    }
    if (!m_bQueue) {
        HRESULT hr = m_pInputPin->ReceiveMultiple(ppSamples, nSamples, nSamplesProcessed);
        NoteResult(hr);
        releaseAll();
        return hr;
    }
    {
        // Checked again under the lock: a flush that began after the check above must not see these later.
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_bFlushing.load()) {
            for (long i = 0; i < nSamples; ++i)
                if (ppSamples[i]) m_Items.push_back(Item{Item::Kind::Sample, ppSamples[i]});
            *nSamplesProcessed = nSamples;
        }
    }
    if (*nSamplesProcessed == 0) {
        releaseAll();
        return S_FALSE;
    }
    m_Work.notify_one();
    return S_OK;
}

void COutputQueue::EOS() { PassControlItem(Item{Item::Kind::EndOfStream}); }

void COutputQueue::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    PassControlItem(Item{Item::Kind::NewSegment, nullptr, tStart, tStop, dRate});
}

// End of stream and new segments go behind the samples queued before them; a flush drops them.
void COutputQueue::PassControlItem(Item item) {
    if (m_bFlushing.load()) return;
    if (!m_bQueue) {
        DeliverDirect(item);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_bFlushing.load()) return;
        m_Items.push_back(item);
    }
    m_Work.notify_one();
}

void COutputQueue::BeginFlush() {
    std::deque<Item> dropped;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bFlushing = true;
        dropped.swap(m_Items);
    }
    ReleaseItems(dropped);
    // Downstream lets go of a blocked Receive, so that the thread becomes idle for EndFlush.
    m_pPin->BeginFlush();
}

void COutputQueue::EndFlush() {
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Idle.wait(lock, [this] { return !m_bDelivering || m_bTerminate; });
        // Anything queued while flushing was refused; anything left is stale.
        std::deque<Item> stale;
        stale.swap(m_Items);
        lock.unlock();
        ReleaseItems(stale);
    }
    m_pPin->EndFlush();
    m_hr = S_OK;
    m_bFlushing = false;
}

void COutputQueue::SendAnyway() {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bSendAnyway = true;
    }
    m_Work.notify_one();
}

BOOL COutputQueue::IsIdle() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return !m_bDelivering && m_Items.empty();
}

bool COutputQueue::ReadyToSend() const {
    if (m_Items.empty()) return false;
    if (!m_bBatchExact || m_bSendAnyway) return true;
    // An exact batch goes when it is full, or when something other than a sample closes it.
    LONG samples = 0;
    for (const Item& item : m_Items) {
        if (item.kind != Item::Kind::Sample) return true;
        if (++samples >= m_lBatchSize) return true;
    }
    return false;
}

void COutputQueue::ThreadProc(DWORD dwPriority) {
    SetThreadPriority(GetCurrentThread(), static_cast<int>(dwPriority));
    // The downstream filters are COM objects of the multithreaded apartment.
    const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Loop();
    if (SUCCEEDED(hrCom)) CoUninitialize();
}

void COutputQueue::Loop() {
    // One batch, reused: no allocation per sample on the delivery path.
    std::vector<IMediaSample*> batch;
    batch.reserve(static_cast<std::size_t>(m_lBatchSize));
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
        m_Work.wait(lock, [this] { return m_bTerminate || ReadyToSend(); });
        if (m_bTerminate) break;
        batch.clear();
        Item other{Item::Kind::EndOfStream};
        bool haveOther = false;
        while (!m_Items.empty() && static_cast<LONG>(batch.size()) < m_lBatchSize &&
               m_Items.front().kind == Item::Kind::Sample) {
            batch.push_back(m_Items.front().sample);
            m_Items.pop_front();
        }
        if (batch.empty()) {
            other = m_Items.front();
            m_Items.pop_front();
            haveOther = true;
        }
        if (m_Items.empty()) m_bSendAnyway = false;
        m_bDelivering = true;
        lock.unlock();
        if (haveOther)
            Deliver(other);
        else
            DeliverSamples(batch);
        lock.lock();
        m_bDelivering = false;
        m_Idle.notify_all();
    }
    m_bDelivering = false;
    m_Idle.notify_all();
}

void COutputQueue::DeliverSamples(std::vector<IMediaSample*>& samples) {
    // After a downstream failure or during a flush, queued samples are dropped, not delivered.
    if (!m_bFlushing.load() && SUCCEEDED(m_hr.load())) {
        HRESULT hr;
        if (samples.size() == 1) {
            hr = m_pInputPin->Receive(samples.front());
        } else {
            long processed = 0;
            hr = m_pInputPin->ReceiveMultiple(samples.data(), static_cast<long>(samples.size()), &processed);
        }
        NoteResult(hr);
    }
    for (IMediaSample* sample : samples) sample->Release();
    samples.clear();
}

void COutputQueue::Deliver(Item& item) {
    if (m_bFlushing.load()) return;
    DeliverDirect(item);
}

void COutputQueue::DeliverDirect(Item& item) {
    switch (item.kind) {
    case Item::Kind::EndOfStream: m_pPin->EndOfStream(); break;
    case Item::Kind::NewSegment: m_pPin->NewSegment(item.start, item.stop, item.rate); break;
    case Item::Kind::Sample: break;
    }
}
