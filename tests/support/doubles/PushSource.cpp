/*
 * Turns a list of script items into calls on a single output pin, on the caller's thread. Create
 * builds the filter, then its pin and seeking recorder; a connection then settles the type and
 * buffers, and activation makes the output queue if the options ask for one. After that Play hands
 * each item to PlayOne, which fills a sample or picks a stream event and passes it to the pin. The
 * pin delivers through the queue or the base class, as the options say. The options are const, so
 * activation and delivery cannot disagree about that route.
 */
#include "PushSource.h"

#include "TestTypes.h"

#include <cstring>
#include <new>

namespace vexo::doubles {

ScriptItem ScriptItem::Of(Kind kind) {
    ScriptItem item;
    item.kind = kind;
    return item;
}

ScriptItem ScriptItem::Sample(std::vector<BYTE> bytes, REFERENCE_TIME start, REFERENCE_TIME stop) {
    ScriptItem item = Of(Kind::Sample);
    item.bytes = std::move(bytes);
    item.start = start;
    item.stop = stop;
    return item;
}

ScriptItem ScriptItem::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    ScriptItem item = Of(Kind::NewSegment);
    item.segmentStart = start;
    item.segmentStop = stop;
    item.rate = rate;
    return item;
}

CPushSourcePin::CPushSourcePin(CPushSource* pSource, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"Push source pin", pSource, pLock, phr, L"Out"), m_pSource(pSource) {}

HRESULT CPushSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // The filter's recorder answers for the pin too, so seeking through either one changes the
    // same positions and lands in the same call log.
    if (riid == IID_IMediaSeeking) return m_pSource->m_pSeeking->NonDelegatingQueryInterface(riid, ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Compares major type and subtype only; a differing format block is still accepted. With no types
// in the options, nothing is.
HRESULT CPushSourcePin::CheckMediaType(const CMediaType* pmt) {
    for (const CMediaType& offered : m_pSource->m_Options.types)
        if (*pmt->Type() == *offered.Type() && *pmt->Subtype() == *offered.Subtype()) return S_OK;
    return S_FALSE;
}

HRESULT CPushSourcePin::GetMediaType(int iPosition, CMediaType* pMediaType) {
    if (iPosition < 0) return E_INVALIDARG;
    const auto& types = m_pSource->m_Options.types;
    // The end of the list is a success code, so callers must compare with S_OK. With two types,
    // positions 0 and 1 are filled in and position 2 ends the list.
    if (static_cast<std::size_t>(iPosition) >= types.size()) return VFW_S_NO_MORE_ITEMS;
    return pMediaType->Set(types[static_cast<std::size_t>(iPosition)]);
}

// Count and size come from the options and replace the peer's request; only its alignment and
// prefix survive, with an alignment of 0 raised to 1. The allocator may give larger buffers than
// asked, but smaller ones fail the connection: for 4096 bytes, 8192 passes and 2048 gives E_FAIL.
HRESULT CPushSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) {
    ALLOCATOR_PROPERTIES props = *ppropInputRequest;
    props.cBuffers = m_pSource->m_Options.buffers;
    props.cbBuffer = m_pSource->m_Options.bufferSize;
    if (props.cbAlign < 1) props.cbAlign = 1;
    HRESULT hr = pAlloc->SetProperties(&props, &m_Actual);
    if (FAILED(hr)) return hr;
    return m_Actual.cbBuffer < props.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CPushSourcePin::Active() {
    if (m_pSource->m_Options.useQueue) {
        // The queue is bound to the pin connected at this moment, so it is made anew on activation
        // rather than once in the constructor.
        vexo::ComPtr<IPin> peer = ConnectedPeer();
        HRESULT hr = m_Queue.Create(peer.get(), FALSE, TRUE, 1, FALSE, 10, THREAD_PRIORITY_NORMAL);
        if (FAILED(hr)) return hr;
    }
    return CBaseOutputPin::Active();
}

HRESULT CPushSourcePin::Inactive() {
    m_Queue.Destroy();
    return CBaseOutputPin::Inactive();
}

// The direct route releases the sample here, after Deliver returns. The queue route must not:
// Receive takes over the reference, and a release here would be one too many.
HRESULT CPushSourcePin::DeliverOwned(IMediaSample* pSample) {
    if (m_pSource->m_Options.useQueue) return m_Queue.Receive(pSample);
    HRESULT hr = Deliver(pSample);
    pSample->Release();
    return hr;
}

// End of stream has to take the same route as the samples. Sent directly while the queue still
// held samples, it would overtake them; the same goes for new segments.
HRESULT CPushSourcePin::DeliverEndOfStream() {
    return m_pSource->m_Options.useQueue ? m_Queue.EOS() : CBaseOutputPin::DeliverEndOfStream();
}

// The queue must be told of the flush itself, because it may still hold samples that have to be
// dropped.
HRESULT CPushSourcePin::DeliverBeginFlush() {
    return m_pSource->m_Options.useQueue ? m_Queue.BeginFlush() : CBaseOutputPin::DeliverBeginFlush();
}

HRESULT CPushSourcePin::DeliverEndFlush() {
    return m_pSource->m_Options.useQueue ? m_Queue.EndFlush() : CBaseOutputPin::DeliverEndFlush();
}

HRESULT CPushSourcePin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    return m_pSource->m_Options.useQueue ? m_Queue.NewSegment(tStart, tStop, dRate)
                                         : CBaseOutputPin::DeliverNewSegment(tStart, tStop, dRate);
}

// Returns null if an allocation or the pin's constructor fails, and then leaves *ppSource
// unwritten. On success *ppSource is a plain pointer without a reference of its own, usable only
// while the returned filter is held.
ComPtr<IBaseFilter> CPushSource::Create(PushSourceOptions options, CPushSource** ppSource) {
    auto* source = new (std::nothrow) CPushSource(std::move(options));
    if (!source) return nullptr;
    // Holding the filter from here on means the early return below also frees a half-built source.
    ComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(source));
    HRESULT hr = S_OK;
    source->m_pOutput.reset(new (std::nothrow) CPushSourcePin(source, &source->m_csFilter, &hr));
    source->m_pSeeking.reset(new (std::nothrow)
                                 CSeekingRecorder(source->GetOwner(), source->m_Calls, source->m_Options.duration));
    if (!source->m_pOutput || !source->m_pSeeking || FAILED(hr)) return nullptr;
    if (ppSource) *ppSource = source;
    return filter;
}

// Bases are initialised before members, so the base constructor receives the address of a lock
// that does not exist yet and may only store it. The pin and the recorder are left to Create,
// which can report their failure.
CPushSource::CPushSource(PushSourceOptions options)
    : CBaseFilter(L"Push source", nullptr, &m_csFilter, kClsidPushSource), m_Options(std::move(options)) {}

CPushSource::~CPushSource() {
    // The pin goes first because its interface query reaches into the recorder.
    m_pOutput.reset();
    m_pSeeking.reset();
}

HRESULT CPushSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaSeeking && m_Options.seekable) return m_pSeeking->NonDelegatingQueryInterface(riid, ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPushSource::Stop() {
    // State changes are logged before the base acts, so a change that fails is in the log as well.
    m_Calls.Add("Stop");
    return CBaseFilter::Stop();
}

HRESULT CPushSource::Pause() {
    m_Calls.Add("Pause");
    return CBaseFilter::Pause();
}

HRESULT CPushSource::Run(REFERENCE_TIME tStart) {
    m_Calls.Add("Run");
    return CBaseFilter::Run(tStart);
}

// A failing item does not end the script: the remaining ones are still played, and result i
// belongs to item i.
std::vector<HRESULT> CPushSource::Play(const std::vector<ScriptItem>& script) {
    std::vector<HRESULT> results;
    results.reserve(script.size());
    for (const ScriptItem& item : script) results.push_back(PlayOne(item));
    return results;
}

HRESULT CPushSource::PlayOne(const ScriptItem& item) {
    CPushSourcePin* pin = m_pOutput.get();
    switch (item.kind) {
    case ScriptItem::Kind::EndOfStream: return pin->DeliverEndOfStream();
    case ScriptItem::Kind::BeginFlush: return pin->DeliverBeginFlush();
    case ScriptItem::Kind::EndFlush: return pin->DeliverEndFlush();
    case ScriptItem::Kind::NewSegment: return pin->DeliverNewSegment(item.segmentStart, item.segmentStop, item.rate);
    case ScriptItem::Kind::Sample: break;
    }
    ComPtr<IMediaSample> sample;
    // This can wait until downstream gives a buffer back, so a peer that keeps all the samples can
    // hold up the script.
    HRESULT hr = pin->GetDeliveryBuffer(sample.put(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    const std::size_t size = static_cast<std::size_t>(sample->GetSize());
    // Data that does not fit is cut without an error: 5000 bytes into a 4096-byte buffer send the
    // first 4096. An empty item skips the copy and goes out with length 0.
    const std::size_t length = item.bytes.size() < size ? item.bytes.size() : size;
    if (length) std::memcpy(data, item.bytes.data(), length);
    sample->SetActualDataLength(static_cast<long>(length));
    REFERENCE_TIME start = item.start.value_or(0), stop = item.stop.value_or(0);
    // A start without a stop passes null for the stop; a stop without a start is ignored.
    if (item.start) sample->SetTime(&start, item.stop ? &stop : nullptr);
    LONGLONG mediaStart = item.mediaStart.value_or(0), mediaStop = item.mediaStop.value_or(0);
    if (item.mediaStart) sample->SetMediaTime(&mediaStart, &mediaStop);
    sample->SetSyncPoint(item.sync);
    sample->SetDiscontinuity(item.discontinuity);
    sample->SetPreroll(item.preroll);
    if (item.mediaType) sample->SetMediaType(const_cast<CMediaType*>(&*item.mediaType));
    // detach gives up the smart pointer's reference, which DeliverOwned then consumes; passing a
    // plain pointer would release the sample twice.
    return pin->DeliverOwned(sample.detach());
}

}  // namespace vexo::doubles
