// The memory allocator the base classes' pins create for their connections: a fixed set of buffers of
// one size, handed out by GetBuffer and returned by the samples' last Release.
//
// Not the platform's: Wine's memory allocator, decommitted while a GetBuffer is on its way into its wait
// and no buffer is out, frees the wait object under that GetBuffer, which may then wait on whatever
// object the process creates next under the same handle, for ever (a filter's Stop that waits for its
// streaming thread then never returns). Here one lock guards the whole state and a decommit wakes every
// waiter, whenever it comes.
#pragma once

#include "platform/baseclasses/CUnknown.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class CMediaSample;

class CMemAllocator final : public CUnknown, public IMemAllocator {
public:
    // A new allocator without properties, with a reference for the caller.
    static HRESULT Create(IMemAllocator** ppAllocator);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // VFW_E_ALREADY_COMMITTED while committed, VFW_E_BUFFERS_OUTSTANDING while samples are out,
    // VFW_E_BADALIGN unless cbAlign is a power of two; the properties kept are returned in pActual.
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    // Allocates the buffers (VFW_E_SIZENOTSET without a count and a size); again after a decommit whose
    // samples are still out, it takes them up again.
    HRESULT STDMETHODCALLTYPE Commit() override;
    // GetBuffer fails from here on and every waiting one returns VFW_E_NOT_COMMITTED; the memory goes when
    // the last sample out comes back.
    HRESULT STDMETHODCALLTYPE Decommit() override;
    // A free buffer, waiting for one unless AM_GBF_NOWAIT (VFW_E_TIMEOUT then); VFW_E_NOT_COMMITTED when
    // not committed or decommitted during the wait. The times and flags are not used.
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                        DWORD dwFlags) override;
    // Called by a sample's last Release.
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* pBuffer) override;

private:
    CMemAllocator();
    ~CMemAllocator() override;

    // Allocates m_pMemory and m_Samples for m_Props.
    HRESULT AllocateLocked();

    // m_Lock guards everything below; m_Changed wakes GetBuffer when a buffer comes back or on a decommit.
    // A leaf lock: nothing is called under it but the samples' own resets.
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    ALLOCATOR_PROPERTIES m_Props = {};
    bool m_bCommitted = false;
    // While memory is held: every sample, those not out, the memory they lie in.
    std::vector<std::unique_ptr<CMediaSample>> m_Samples;
    std::vector<CMediaSample*> m_Free;
    std::unique_ptr<BYTE[]> m_pMemory;
};
