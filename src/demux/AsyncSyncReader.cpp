/*
 * Serves positioned reads from a block of the file read ahead, and falls back to the graph's
 * reader where the block cannot help. Both syncRead and view take their own reference to the
 * reader, then ask ServeLocked under m_SpanLock, which refills the block on a miss. syncRead
 * copies the bytes out, while view hands out the block itself with a share in its ownership. The
 * two locks are taken one after the other, not nested.
 */
#include "demux/AsyncSyncReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vexo {

void AsyncSyncReader::Attach(IAsyncReader* reader) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Reader = ComPtr<IAsyncReader>(reader);
    }
    std::lock_guard<std::mutex> span(m_SpanLock);
    m_SpanReader = nullptr;
}

void AsyncSyncReader::Detach() {
    // Declared before the locks and so destroyed after them: this reference to the reader is let
    // go with neither lock held.
    ComPtr<IAsyncReader> old;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        old = std::move(m_Reader);
    }
    // A reader attached later may be made at the same address: the span is of this one.
    std::lock_guard<std::mutex> span(m_SpanLock);
    m_SpanReader = nullptr;
    m_Span.reset();
}

ComPtr<IAsyncReader> AsyncSyncReader::Reader() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Reader;
}

HResult AsyncSyncReader::syncRead(std::uint64_t position, std::span<std::byte> buffer) {
    const ComPtr<IAsyncReader> reader = Reader();
    if (!reader) return kE_FAIL;
    // SyncRead takes a signed 64-bit position and a signed 32-bit length; larger values would
    // change in the casts below. This test precedes the one for an empty buffer.
    if (position > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()) ||
        buffer.size() > static_cast<std::size_t>(std::numeric_limits<LONG>::max()))
        return kE_INVALIDARG;
    if (buffer.empty()) return kS_OK;
    {
        // Held through the copy as well, since another thread's miss could refill the block
        // meanwhile. The fallback read below runs without it.
        std::lock_guard<std::mutex> lock(m_SpanLock);
        if (const auto bytes = ServeLocked(reader.get(), position, buffer.size())) {
            std::memcpy(buffer.data(), bytes->data(), buffer.size());
            return kS_OK;
        }
    }
    return reader->SyncRead(static_cast<LONGLONG>(position), static_cast<LONG>(buffer.size()),
                            reinterpret_cast<BYTE*>(buffer.data()));
}

std::optional<AsyncSyncReader::View> AsyncSyncReader::view(std::uint64_t position, std::size_t length) {
    const ComPtr<IAsyncReader> reader = Reader();
    if (!reader || length == 0 || position > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()))
        return std::nullopt;
    std::lock_guard<std::mutex> lock(m_SpanLock);
    const auto bytes = ServeLocked(reader.get(), position, length);
    if (!bytes) return std::nullopt;
    // The share in m_Span raises its use count, which makes the next refill take a new vector
    // instead of overwriting these bytes.
    return View{m_Span, *bytes};
}

// The caller holds m_SpanLock, and the returned bytes stay valid only while it does or while it
// shares m_Span.
std::optional<std::span<const std::byte>> AsyncSyncReader::ServeLocked(IAsyncReader* reader, std::uint64_t position,
                                                                       std::size_t length) {
    if (length > kSpan) return std::nullopt;
    auto holds = [&] {
        // Compares by subtraction, so no sum can overflow. With a block of 500 bytes from 1000,
        // position 1400 leaves 100: a length of 100 is a hit, 101 a miss.
        return m_Span && m_SpanReader == reader && position >= m_SpanStart &&
               position - m_SpanStart <= m_Span->size() && length <= m_Span->size() - (position - m_SpanStart);
    };
    if (!holds()) {
        // The span from here, up to the file's end; a read past the end is left to the reader as it was.
        LONGLONG all = 0, available = 0;
        if (FAILED(reader->Length(&all, &available)) || all < 0 || position + length > static_cast<std::uint64_t>(all))
            return std::nullopt;
        // At least length, as the test above has shown: at 500 KiB in a 600 KiB file this is 100
        // KiB, not 512.
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(kSpan, static_cast<std::uint64_t>(all) - position));
        // Disowned before its bytes change, so a failed read cannot leave a block that a later
        // call takes for a hit.
        m_SpanReader = nullptr;
        // Samples still hold the span: it stays theirs, unchanged.
        if (!m_Span || m_Span.use_count() > 1) m_Span = std::make_shared<std::vector<std::byte>>();
        m_Span->resize(size);
        const HRESULT hr = reader->SyncRead(static_cast<LONGLONG>(position), static_cast<LONG>(size),
                                            reinterpret_cast<BYTE*>(m_Span->data()));
        // A short read (the file shrank) fills nothing known: this read goes to the reader alone.
        if (hr != S_OK) return std::nullopt;
        m_SpanReader = reader;
        m_SpanStart = position;
    }
    return std::span<const std::byte>(m_Span->data() + (position - m_SpanStart), length);
}

// On failure total is left untouched; a negative length from the reader counts as zero.
HResult AsyncSyncReader::length(std::uint64_t& total) {
    const ComPtr<IAsyncReader> reader = Reader();
    if (!reader) return kE_FAIL;
    LONGLONG all = 0, available = 0;
    const HRESULT hr = reader->Length(&all, &available);
    if (FAILED(hr)) return hr;
    total = all < 0 ? 0 : static_cast<std::uint64_t>(all);
    return kS_OK;
}

}  // namespace vexo
