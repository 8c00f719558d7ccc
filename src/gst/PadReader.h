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
    ~PadReader() override { release(); }
    PadReader(const PadReader&) = delete;
    PadReader& operator=(const PadReader&) = delete;
    HResult syncRead(std::uint64_t position, std::span<std::byte> buffer) override;
    // Asked upstream once; an upstream that cannot tell fails.
    HResult length(std::uint64_t& total) override;
    // The bytes at position as a buffer sharing upstream's memory, without a copy; none unless all of
    // them are there. A chunk is cut from a span read ahead (one pull for the chunks that follow it in
    // the file); a larger one is pulled alone.
    GstBuffer* pull(std::uint64_t position, std::size_t length);
    // Lets the span go (deactivation).
    void release();

    static constexpr std::size_t kReadAhead = 64 * 1024;

private:
    GstPad* pad_;
    std::optional<std::uint64_t> length_;
    // What pull read ahead: a chunk handed out keeps the memory of its span, so the span is small.
    GstBuffer* span_ = nullptr;
    std::uint64_t spanStart_ = 0;
    std::size_t spanSize_ = 0;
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
