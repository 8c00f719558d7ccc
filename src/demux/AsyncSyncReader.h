// The graph's asynchronous file reader as the portable parsers' synchronous reader, the total length from
// IAsyncReader::Length. Without a reader (disconnected) every call fails.
//
// Reads are served from a span read ahead: a read that the span does not hold reads the next kSpan bytes
// from its position with one SyncRead (each SyncRead is several round trips to the platform's server,
// whatever its size), so that the chunks of a file read in order take one SyncRead for many. A read
// larger than the span, or one that reaches past the file's end, is the reader's own SyncRead, as before.
// A span held elsewhere (by samples over its bytes, see View) is left to its holders and the next span
// read into memory of its own.
#pragma once

#include "container/SyncReader.h"
#include "demux/CSpanAllocator.h"
#include "platform/baseclasses/Platform.h"
#include "support/ComPtr.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace vexo {

class AsyncSyncReader final : public SyncReader {
public:
    static constexpr std::size_t kSpan = std::size_t{512} << 10;

    void Attach(IAsyncReader* reader);
    void Detach();

    HResult syncRead(std::uint64_t position, std::span<std::byte> buffer) override;
    HResult length(std::uint64_t& total) override;

    // The file's `length` bytes at `position` where they lie in the span (read ahead from there when the
    // span does not hold them), with the span, which stays as it is while held; none for a read the span
    // does not serve (syncRead gives the file source's own there), or without a reader.
    struct View {
        SharedSpan span;
        std::span<const std::byte> bytes;
    };
    std::optional<View> view(std::uint64_t position, std::size_t length);

private:
    ComPtr<IAsyncReader> Reader() const;

    // Guards m_Reader only; a leaf lock, never held across a read.
    mutable std::mutex m_Lock;
    ComPtr<IAsyncReader> m_Reader;

    // The span's bytes from position, filled first if it does not hold them; under m_SpanLock.
    std::optional<std::span<const std::byte>> ServeLocked(IAsyncReader* reader, std::uint64_t position,
                                                          std::size_t length);

    // Guards the span read ahead; held across the read that fills it. The span is the file's bytes from
    // m_SpanStart, as many as m_Span holds, read from m_SpanReader (none: no span).
    std::mutex m_SpanLock;
    IAsyncReader* m_SpanReader = nullptr;  // compared only, never called
    std::uint64_t m_SpanStart = 0;
    std::shared_ptr<std::vector<std::byte>> m_Span;
};

}  // namespace vexo
