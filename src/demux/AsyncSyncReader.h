// The graph's asynchronous file reader as the portable parsers' synchronous reader: one SyncRead per
// call, the total length from IAsyncReader::Length. Without a reader (disconnected) every call fails.
#pragma once

#include "container/SyncReader.h"
#include "platform/baseclasses/Platform.h"
#include "support/ComPtr.h"

#include <mutex>

namespace vexo {

class AsyncSyncReader final : public SyncReader {
public:
    void Attach(IAsyncReader* reader);
    void Detach();

    HResult syncRead(std::uint64_t position, std::span<std::byte> buffer) override;
    HResult length(std::uint64_t& total) override;

private:
    ComPtr<IAsyncReader> Reader() const;

    // Guards m_Reader only; a leaf lock, never held across a read.
    mutable std::mutex m_Lock;
    ComPtr<IAsyncReader> m_Reader;
};

}  // namespace vexo
