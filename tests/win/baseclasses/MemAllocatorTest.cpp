// The base classes' memory allocator and its samples: properties, commit and decommit, the waits of
// GetBuffer, and the sample's own properties.
#include "platform/baseclasses/CBaseInputPin.h"
#include "platform/baseclasses/CBaseFilter.h"
#include "platform/baseclasses/CMediaType.h"
#include "platform/baseclasses/CMemAllocator.h"
#include "support/ComPtr.h"
#include "win/support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <cstdint>
#include <thread>
#include <vector>

namespace vexo::test {
namespace {

// Takes allocators through their states, from unset properties to committed, decommitted and
// committed again, and checks what each state allows while samples are in or out. The helper
// returns an allocator with its properties set but not committed, so a test has to call Commit
// before it can get a buffer. Samples are held in ComPtr, and resetting the last reference is what
// gives a buffer back. Two tests run GetBuffer on a second thread to see its wait end, and the
// last ones work on a single sample's times, length, type and property block.
ComPtr<IMemAllocator> MakeAllocator(long buffers, long size, long align = 1, long prefix = 0) {
    ComPtr<IMemAllocator> allocator;
    EXPECT_EQ(S_OK, CMemAllocator::Create(allocator.put()));
    ALLOCATOR_PROPERTIES request = {buffers, size, align, prefix};
    ALLOCATOR_PROPERTIES actual = {};
    EXPECT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    return allocator;
}

TEST(MemAllocator, SetPropertiesRefusesWhatItCannotTake) {
    struct Case {
        const char* name;
        ALLOCATOR_PROPERTIES request;
        HRESULT expected;
    };
    const Case cases[] = {
        {"no alignment", {2, 64, 0, 0}, VFW_E_BADALIGN},
        {"alignment not a power of two", {2, 64, 3, 0}, VFW_E_BADALIGN},
        {"a negative size", {2, -1, 1, 0}, E_INVALIDARG},
        {"a power of two", {2, 64, 16, 8}, S_OK},
    };
    // Every case gets a new allocator, so an accepted request cannot influence the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IMemAllocator> allocator;
        ASSERT_EQ(S_OK, CMemAllocator::Create(allocator.put()));
        ALLOCATOR_PROPERTIES request = c.request;
        ALLOCATOR_PROPERTIES actual = {};
        EXPECT_EQ(c.expected, allocator->SetProperties(&request, &actual));
        if (c.expected == S_OK) {
            EXPECT_EQ(c.request.cBuffers, actual.cBuffers);
            // The allocator may round the size up but not down, so only a lower bound is checked.
            EXPECT_GE(actual.cbBuffer, c.request.cbBuffer);
        }
    }

    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(S_OK, CMemAllocator::Create(allocator.put()));
    // An allocator that was never given properties has nothing to allocate and refuses to commit.
    EXPECT_EQ(VFW_E_SIZENOTSET, allocator->Commit());
    allocator = MakeAllocator(1, 16);
    ASSERT_EQ(S_OK, allocator->Commit());
    ALLOCATOR_PROPERTIES request = {1, 16, 1, 0}, actual = {};
    // Properties are locked in two stages: first because the allocator is committed, then, after
    // the decommit, because a sample is still out. Only when that sample is back does the same
    // request succeed.
    EXPECT_EQ(VFW_E_ALREADY_COMMITTED, allocator->SetProperties(&request, &actual));
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(S_OK, allocator->GetBuffer(sample.put(), nullptr, nullptr, 0));
    ASSERT_EQ(S_OK, allocator->Decommit());
    EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, allocator->SetProperties(&request, &actual));
    sample.reset();
    EXPECT_EQ(S_OK, allocator->SetProperties(&request, &actual));
}

TEST(MemAllocator, GetBufferHandsOutFreshAlignedSamplesUntilNoneIsFree) {
    // Two buffers of 100 bytes, aligned to 16, each with a 5-byte prefix in front of its data.
    ComPtr<IMemAllocator> allocator = MakeAllocator(2, 100, 16, 5);
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(sample.put(), nullptr, nullptr, AM_GBF_NOWAIT));
    ASSERT_EQ(S_OK, allocator->Commit());
    ComPtr<IMediaSample> first, second, third;
    ASSERT_EQ(S_OK, allocator->GetBuffer(first.put(), nullptr, nullptr, 0));
    ASSERT_EQ(S_OK, allocator->GetBuffer(second.put(), nullptr, nullptr, 0));
    // Both buffers are out. Without AM_GBF_NOWAIT this call would block for ever, since the same
    // thread holds the samples.
    EXPECT_EQ(VFW_E_TIMEOUT, allocator->GetBuffer(third.put(), nullptr, nullptr, AM_GBF_NOWAIT));
    EXPECT_EQ(nullptr, third.get());
    BYTE* a = nullptr;
    BYTE* b = nullptr;
    ASSERT_EQ(S_OK, first->GetPointer(&a));
    ASSERT_EQ(S_OK, second->GetPointer(&b));
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(a) % 16);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(b) % 16);
    // The order of the buffers in memory is not fixed, so the lower address is taken from the
    // higher. The distance must cover 100 data bytes plus the 5 of the prefix.
    EXPECT_GE(a > b ? a - b : b - a, 100 + 5);

    // A sample given back comes out again without anything of its last use.
    REFERENCE_TIME start = 10, stop = 20;
    // Each property set from here on differs from the state of a fresh sample, so anything left
    // over would show in the checks after the next GetBuffer.
    first->SetTime(&start, &stop);
    first->SetMediaTime(&start, &stop);
    first->SetSyncPoint(TRUE);
    first->SetDiscontinuity(TRUE);
    first->SetPreroll(TRUE);
    CMediaType type;
    type.InitMediaType();
    type.SetType(&MEDIATYPE_Audio);
    first->SetMediaType(&type);
    first->SetActualDataLength(3);
    first.reset();
    // The second sample is still held, so the only free buffer is the one just given back, and
    // this call must return that one.
    ASSERT_EQ(S_OK, allocator->GetBuffer(first.put(), nullptr, nullptr, AM_GBF_NOWAIT));
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, first->GetTime(&start, &stop));
    EXPECT_EQ(VFW_E_MEDIA_TIME_NOT_SET, first->GetMediaTime(&start, &stop));
    EXPECT_EQ(S_FALSE, first->IsSyncPoint());
    EXPECT_EQ(S_FALSE, first->IsDiscontinuity());
    EXPECT_EQ(S_FALSE, first->IsPreroll());
    AM_MEDIA_TYPE* attached = nullptr;
    // S_FALSE means that no type is attached, so there is nothing to delete afterwards.
    EXPECT_EQ(S_FALSE, first->GetMediaType(&attached));
    // The length was set to 3 before the release; a fresh sample reports the full 100 again.
    EXPECT_EQ(100, first->GetActualDataLength());
    EXPECT_EQ(100, first->GetSize());
}

TEST(MemAllocator, ASampleOutKeepsItsAllocatorAndItsMemoryPastADecommit) {
    // Later counts are compared with this starting value, so objects that already exist do not
    // matter.
    const LONG before = CBaseObject::ObjectsActive();
    ComPtr<IMediaSample> sample;
    {
        ComPtr<IMemAllocator> allocator = MakeAllocator(1, 8);
        ASSERT_EQ(S_OK, allocator->Commit());
        ASSERT_EQ(S_OK, allocator->GetBuffer(sample.put(), nullptr, nullptr, 0));
        // Decommit succeeds with the sample still out; it stops new buffers being handed out but
        // must leave this one's memory in place.
        ASSERT_EQ(S_OK, allocator->Decommit());
        EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(ComPtr<IMediaSample>().put(), nullptr, nullptr, 0));
        // Committed again before the sample came back: the same buffer serves.
        ASSERT_EQ(S_OK, allocator->Commit());
        // The allocator ends the block decommitted, and its local pointer goes with the block,
        // leaving the sample to keep it alive.
        ASSERT_EQ(S_OK, allocator->Decommit());
    }
    // One counted object more than at the start: the allocator, which nothing but the sample still
    // refers to.
    EXPECT_EQ(before + 1, CBaseObject::ObjectsActive());
    BYTE* data = nullptr;
    ASSERT_EQ(S_OK, sample->GetPointer(&data));
    // Index 7 is the last byte of the 8-byte buffer.
    data[7] = 0x5A;  // still the sample's memory
    sample.reset();
    // Giving back the last sample also ends the allocator, so the count returns to its starting
    // value.
    EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

TEST(MemAllocator, DecommitEndsAGetBufferWaitingForAFreeBuffer) {
    ComPtr<IMemAllocator> allocator = MakeAllocator(1, 8);
    ASSERT_EQ(S_OK, allocator->Commit());
    ComPtr<IMediaSample> held;
    ASSERT_EQ(S_OK, allocator->GetBuffer(held.put(), nullptr, nullptr, 0));
    // Written by the waiting thread and read by the test thread, hence atomic.
    std::atomic<HRESULT> waited{S_OK};
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        ComPtr<IMediaSample> sample;
        // The only buffer is held by the test thread and no NOWAIT flag is given, so this call
        // blocks.
        waited = allocator->GetBuffer(sample.put(), nullptr, nullptr, 0);
        returned = true;
    });
    // Gives the thread time to reach its wait. Should it be slower than that, its GetBuffer meets
    // an allocator already decommitted and returns the same VFW_E_NOT_COMMITTED, so the outcome
    // does not depend on the timing.
    Sleep(50);
    EXPECT_FALSE(returned.load());
    ASSERT_EQ(S_OK, allocator->Decommit());
    // The result is read only after the join, when the thread has surely stored it.
    waiter.join();
    EXPECT_EQ(VFW_E_NOT_COMMITTED, waited.load());

    // A buffer given back ends a wait too.
    ASSERT_EQ(S_OK, allocator->Commit());
    // The held sample was never released, so after the new commit the single buffer is still out
    // and this call has to wait as well.
    std::thread second([&] {
        ComPtr<IMediaSample> sample;
        waited = allocator->GetBuffer(sample.put(), nullptr, nullptr, 0);
    });
    Sleep(50);
    held.reset();
    second.join();
    EXPECT_EQ(S_OK, waited.load());
}

// The platform's allocator, decommitted while a GetBuffer was on its way into its wait with no buffer
// out, left that GetBuffer waiting on whatever the process created next under the freed wait handle:
// a transform's Stop then waited for its streaming thread for ever. Here a GetBuffer loop races commits
// and decommits while other handles come and go, on the allocator an input pin hands out; every decommit
// must end the loop's GetBuffer, wherever it was.
TEST(MemAllocator, EveryDecommitEndsTheGetBufferItRacesWith) {
    Watchdog watchdog("GetBuffer racing decommits", std::chrono::seconds(60));
    class Sink : public CBaseFilter {
    public:
        // The base is constructed before m_Lock, so at this point it can keep the lock's address
        // but must not enter the lock.
        Sink() : CBaseFilter(L"Allocator sink", nullptr, &m_Lock, GUID_NULL) {}
        // The filter reports no pins; the pin below is built by hand on the stack and does not
        // belong to the filter's own list.
        int GetPinCount() override { return 0; }
        CBasePin* GetPin(int) override { return nullptr; }
        CCritSec m_Lock;
    };
    class Pin : public CBaseInputPin {
    public:
        Pin(Sink* sink, HRESULT* phr) : CBaseInputPin(L"Allocator pin", sink, &sink->m_Lock, phr, L"In") {}
        HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    };
    auto* sink = new Sink();
    // This reference holds the filter while the pin uses it and its lock. It is given up only
    // after the pin's scope has closed, because the pin points into the filter.
    sink->NonDelegatingAddRef();
    HRESULT hr = S_OK;
    ComPtr<IMemAllocator> allocator;
    {
        // Only the allocator leaves this scope; from here on it has to work without the pin that
        // handed it out.
        Pin pin(sink, &hr);
        ASSERT_EQ(S_OK, pin.GetAllocator(allocator.put()));
    }
    sink->NonDelegatingRelease();
    ALLOCATOR_PROPERTIES request = {4, 256, 1, 0}, actual = {};
    ASSERT_EQ(S_OK, allocator->SetProperties(&request, &actual));

    // Shared with the streaming thread, which is left behind if it never comes back.
    struct Loop {
        ComPtr<IMemAllocator> allocator;
        std::atomic<bool> quit{false};
        std::atomic<long> calls{0};
    };
    auto loop = std::make_shared<Loop>();
    // The thread reaches the allocator through this reference and not through the test's local
    // pointer, so it remains valid for a thread that outlives the test.
    loop->allocator = allocator;
    // The shared pointer is captured by value, which gives the thread its own share of the state.
    std::thread streaming([loop] {
        while (!loop->quit.load()) {
            ComPtr<IMediaSample> sample;
            // The result is ignored: success and VFW_E_NOT_COMMITTED both count as a call that
            // ended. A sample received goes back at the end of the pass.
            loop->allocator->GetBuffer(sample.put(), nullptr, nullptr, 0);
            ++loop->calls;
            // While the allocator is decommitted the call fails at once, so the loop yields its
            // time slice instead of spinning.
            if (!sample) Sleep(0);
        }
    });
    constexpr int kCycles = 5000;
    // Holds the cycle whose GetBuffer did not end; -1 means none, and any other value stops the
    // loop.
    int stuck = -1;
    for (int cycle = 0; cycle < kCycles && stuck < 0; ++cycle) {
        ASSERT_EQ(S_OK, allocator->Commit());
        // Yields so that the streaming thread can be anywhere in GetBuffer when the decommit
        // arrives; the varying position is the point of the many cycles.
        Sleep(0);
        ASSERT_EQ(S_OK, allocator->Decommit());
        // Handles made right after the decommit take the numbers of any it freed.
        HANDLE events[4];
        // The events are manual-reset and unsignalled, so a wait that ended up on one of them
        // would not be released by it.
        for (HANDLE& e : events) e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Read after the decommit. The thread makes one call at a time, so a higher count proves
        // that the call in progress at this moment has ended.
        const long seen = loop->calls.load();
        // The tick counter wraps, but the unsigned difference stays right across the wrap. A cycle
        // gets 5000 ms to show progress.
        const DWORD start = GetTickCount();
        while (loop->calls.load() == seen && GetTickCount() - start < 5000) Sleep(0);
        // The count decides, not the clock: a call that ended just as the time ran out is still
        // accepted.
        if (loop->calls.load() == seen) stuck = cycle;
        // The events stay open until the cycle is judged, so their handle values remain occupied
        // while a wait might be using one.
        for (HANDLE e : events) CloseHandle(e);
    }
    loop->quit = true;
    if (stuck >= 0) {
        // Joining a stuck thread would hang the test. Detached, it still owns its share of the
        // loop state, including the allocator reference.
        streaming.detach();
        FAIL() << "the GetBuffer of cycle " << stuck << " did not end after the decommit";
    }
    streaming.join();
}

TEST(MediaSample, TimesAndLengthFollowTheSampleRules) {
    ComPtr<IMemAllocator> allocator = MakeAllocator(1, 32);
    ASSERT_EQ(S_OK, allocator->Commit());
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(S_OK, allocator->GetBuffer(sample.put(), nullptr, nullptr, 0));
    REFERENCE_TIME start = 100, stop = 200, gotStart = 0, gotStop = 0;
    struct Case {
        const char* name;
        REFERENCE_TIME* start;
        REFERENCE_TIME* stop;
        HRESULT expected;
        REFERENCE_TIME expectedStop;
    };
    // The cases run on one sample in this order, each SetTime replacing the last, so the final
    // case also shows that a null start clears times set earlier.
    const Case cases[] = {
        {"start and stop", &start, &stop, S_OK, 200},
        {"start only: the stop reads one later", &start, nullptr, VFW_S_NO_STOP_TIME, 101},
        {"none", nullptr, nullptr, VFW_E_SAMPLE_TIME_NOT_SET, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(S_OK, sample->SetTime(c.start, c.stop));
        gotStart = gotStop = 0;
        EXPECT_EQ(c.expected, sample->GetTime(&gotStart, &gotStop));
        // VFW_S_NO_STOP_TIME is a success code, so the start-only case is checked here too: 100 is
        // read back with a stop of 100 + 1.
        if (SUCCEEDED(c.expected)) {
            EXPECT_EQ(100, gotStart);
            EXPECT_EQ(c.expectedStop, gotStop);
        }
    }
    // The buffer has 32 bytes: 33 and -1 are refused with the same error, while exactly 32 fits.
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(33));
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(-1));
    EXPECT_EQ(S_OK, sample->SetActualDataLength(32));
    EXPECT_EQ(32, sample->GetActualDataLength());
}

TEST(MediaSample, PropertiesGoInAndOutThroughIMediaSample2) {
    ComPtr<IMemAllocator> allocator = MakeAllocator(1, 32);
    ASSERT_EQ(S_OK, allocator->Commit());
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(S_OK, allocator->GetBuffer(sample.put(), nullptr, nullptr, 0));
    ComPtr<IMediaSample2> sample2;
    ASSERT_EQ(S_OK, sample->QueryInterface(IID_IMediaSample2, sample2.putVoid()));

    CMediaType type;
    type.InitMediaType();
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    ASSERT_EQ(S_OK, sample->SetMediaType(&type));
    AM_SAMPLE2_PROPERTIES props = {};
    ASSERT_EQ(S_OK, sample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)));
    EXPECT_EQ(sizeof(props), props.cbData);
    // Attaching a type is what sets this flag, and pMediaType then points at the type; the test
    // does not free that pointer, unlike the copy it gets from GetMediaType further down.
    EXPECT_TRUE(props.dwSampleFlags & AM_SAMPLE_TYPECHANGED);
    ASSERT_NE(nullptr, props.pMediaType);
    EXPECT_EQ(MEDIASUBTYPE_PCM, props.pMediaType->subtype);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    EXPECT_EQ(data, props.pbBuffer);
    EXPECT_EQ(32, props.cbBuffer);

    // The sample's own block written back up to the type (as a transform copies its input's): unchanged type.
    props.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    props.tStart = 5;
    props.tStop = 6;
    props.lActual = 7;
    props.dwTypeSpecificFlags = 9;
    // The block is cut just before pbBuffer, so times, length, flags and type are written while
    // the buffer pointer and its size are left out. The type pointer in it is still the sample's
    // own, which must survive being set from itself.
    const DWORD upToBuffer = offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer);
    props.cbData = upToBuffer;
    ASSERT_EQ(S_OK, sample2->SetProperties(upToBuffer, reinterpret_cast<const BYTE*>(&props)));
    REFERENCE_TIME start = 0, stop = 0;
    EXPECT_EQ(S_OK, sample->GetTime(&start, &stop));
    EXPECT_EQ(5, start);
    EXPECT_EQ(6, stop);
    // The splice point flag in the block is the same property that IsSyncPoint reads.
    EXPECT_EQ(S_OK, sample->IsSyncPoint());
    EXPECT_EQ(7, sample->GetActualDataLength());
    AM_MEDIA_TYPE* attached = nullptr;
    ASSERT_EQ(S_OK, sample->GetMediaType(&attached));
    EXPECT_EQ(MEDIASUBTYPE_PCM, attached->subtype);
    DeleteMediaType(attached);

    // Clearing the flag drops the type; another buffer or a length beyond it is refused.
    props.dwSampleFlags &= ~AM_SAMPLE_TYPECHANGED;
    // props.pMediaType is still set here; the cleared flag alone decides that the type goes.
    ASSERT_EQ(S_OK, sample2->SetProperties(upToBuffer, reinterpret_cast<const BYTE*>(&props)));
    EXPECT_EQ(S_FALSE, sample->GetMediaType(&attached));
    ASSERT_EQ(S_OK, sample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)));
    props.pbBuffer = nullptr;
    // At full size the block includes the buffer fields, and a pointer other than the sample's
    // own, here null, is not accepted.
    EXPECT_EQ(E_INVALIDARG, sample2->SetProperties(sizeof(props), reinterpret_cast<const BYTE*>(&props)));
    // Read again to restore the buffer pointer, so that the length of 33 is the only wrong value
    // in the next call.
    ASSERT_EQ(S_OK, sample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)));
    props.lActual = 33;
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample2->SetProperties(sizeof(props), reinterpret_cast<const BYTE*>(&props)));
}

}  // namespace
}  // namespace vexo::test
