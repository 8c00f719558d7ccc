// A source filter with one output pin that pushes a script of samples, ends of stream, flushes and new
// segments downstream, on the thread that plays the script (directly, or through an output queue).
#pragma once

#include "SeekingRecorder.h"
#include "platform/baseclasses/CBaseFilter.h"
#include "platform/baseclasses/CBaseOutputPin.h"
#include "platform/baseclasses/COutputQueueHolder.h"

#include <memory>
#include <optional>
#include <vector>

namespace vexo::doubles {

struct ScriptItem {
    enum class Kind { Sample, EndOfStream, BeginFlush, EndFlush, NewSegment };
    Kind kind = Kind::Sample;
    std::vector<BYTE> bytes;
    std::optional<REFERENCE_TIME> start, stop;
    std::optional<LONGLONG> mediaStart, mediaStop;
    bool sync = false, discontinuity = false, preroll = false;
    std::optional<CMediaType> mediaType;
    REFERENCE_TIME segmentStart = 0, segmentStop = 0;
    double rate = 1.0;

    static ScriptItem Sample(std::vector<BYTE> bytes, REFERENCE_TIME start, REFERENCE_TIME stop);
    static ScriptItem EndOfStream() { return Of(Kind::EndOfStream); }
    static ScriptItem BeginFlush() { return Of(Kind::BeginFlush); }
    static ScriptItem EndFlush() { return Of(Kind::EndFlush); }
    static ScriptItem NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

private:
    static ScriptItem Of(Kind kind);
};

struct PushSourceOptions {
    std::vector<CMediaType> types;  // offered in this order
    long buffers = 4;
    long bufferSize = 4096;
    bool useQueue = false;  // deliver through an output queue made while the pin is active
    bool seekable = false;  // the filter itself answers IMediaSeeking (its pin always does)
    LONGLONG duration = 100000000;
};

class CPushSource;

class CPushSourcePin : public CBaseOutputPin {
public:
    CPushSourcePin(CPushSource* pSource, CCritSec* pLock, HRESULT* phr);

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Takes the caller's reference on pSample.
    HRESULT DeliverOwned(IMediaSample* pSample);
    HRESULT DeliverEndOfStream() override;
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;
    HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // The properties the allocator settled on.
    ALLOCATOR_PROPERTIES ActualProperties() const { return m_Actual; }

private:
    CPushSource* const m_pSource;
    COutputQueueHolder m_Queue;
    ALLOCATOR_PROPERTIES m_Actual = {};  // written while connecting, under the filter lock
};

class CPushSource : public CBaseFilter {
public:
    static vexo::ComPtr<IBaseFilter> Create(PushSourceOptions options, CPushSource** ppSource);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pOutput.get() : nullptr; }
    CPushSourcePin* OutputPin() { return m_pOutput.get(); }

    // Plays the items in order on this thread; one result per item.
    std::vector<HRESULT> Play(const std::vector<ScriptItem>& script);
    HRESULT PlayOne(const ScriptItem& item);

    // Seeking calls (on the filter or its pin) and state changes, in order.
    CallLog& Calls() { return m_Calls; }
    const PushSourceOptions& Options() const { return m_Options; }

private:
    friend class CPushSourcePin;
    explicit CPushSource(PushSourceOptions options);
    ~CPushSource() override;

    CCritSec m_csFilter;  // the filter lock: state changes and the pin's connection
    const PushSourceOptions m_Options;
    CallLog m_Calls;
    std::unique_ptr<CPushSourcePin> m_pOutput;
    std::unique_ptr<CSeekingRecorder> m_pSeeking;
};

}  // namespace vexo::doubles
