// The container's reader interface over a sink pad in pull mode: every read is a pull from upstream
// (the file source), on the thread that reads.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <optional>

#include "container/SyncReader.h"

namespace vexo::gst {

class PadReader final : public SyncReader {
public:
    explicit PadReader(GstPad* sinkPad) : pad_(sinkPad) {}
    HResult syncRead(std::uint64_t position, std::span<std::byte> buffer) override;
    // Asked upstream once; an upstream that cannot tell fails.
    HResult length(std::uint64_t& total) override;

private:
    GstPad* pad_;
    std::optional<std::uint64_t> length_;
};

// The same over the data a type finder is shown.
class TypeFindReader final : public SyncReader {
public:
    explicit TypeFindReader(GstTypeFind* find) : find_(find) {}
    HResult syncRead(std::uint64_t position, std::span<std::byte> buffer) override;
    HResult length(std::uint64_t& total) override;

private:
    GstTypeFind* find_;
};

}  // namespace vexo::gst
