/*
 * Adapts a swappable IAsyncReader to the SyncReader interface. Attach and Detach change the
 * pointer under the lock, while each read works on its own copy.
 */
#include "demux/AsyncSyncReader.h"

#include <limits>

namespace vexo {

void AsyncSyncReader::Attach(IAsyncReader* reader) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Reader = ComPtr<IAsyncReader>(reader);
}

void AsyncSyncReader::Detach() {
    // Declared before the lock so that it is destroyed after it: the old reader is let go with the
    // mutex already free.
    ComPtr<IAsyncReader> old;
    std::lock_guard<std::mutex> lock(m_Lock);
    old = std::move(m_Reader);
}

ComPtr<IAsyncReader> AsyncSyncReader::Reader() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Reader;
}

HResult AsyncSyncReader::syncRead(std::uint64_t position, std::span<std::byte> buffer) {
    const ComPtr<IAsyncReader> reader = Reader();
    if (!reader) return kE_FAIL;
    // SyncRead takes a signed 64-bit position and a signed 32-bit length, so larger values are
    // refused before the casts could change them.
    if (position > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()) ||
        buffer.size() > static_cast<std::size_t>(std::numeric_limits<LONG>::max()))
        return kE_INVALIDARG;
    if (buffer.empty()) return kS_OK;
    return reader->SyncRead(static_cast<LONGLONG>(position), static_cast<LONG>(buffer.size()),
                            reinterpret_cast<BYTE*>(buffer.data()));
}

HResult AsyncSyncReader::length(std::uint64_t& total) {
    const ComPtr<IAsyncReader> reader = Reader();
    if (!reader) return kE_FAIL;
    LONGLONG all = 0, available = 0;
    const HRESULT hr = reader->Length(&all, &available);
    if (FAILED(hr)) return hr;
    // A negative length is reported as an empty file.
    total = all < 0 ? 0 : static_cast<std::uint64_t>(all);
    return kS_OK;
}

}  // namespace vexo
