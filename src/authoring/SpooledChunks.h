// Chunks made by an encoder while a stream is planned, kept until they are written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "authoring/AuthoringError.h"
#include "authoring/GeneratedMedia.h"
#include "media/Codecs.h"

namespace vexo {

// Chunks made by an encoder while the stream is planned, kept until they are written: an encoder's chunk
// sizes are known only once it has made them. A long stream goes to an unnamed temporary file, so that
// memory does not grow with it.
class SpooledChunks final : public ChunkSource {
public:
    // Streams up to this size stay in memory; a longer one goes to the file.
    static constexpr std::uint64_t kMemoryBudget = 16u << 20;

    // An odd-sized chunk gets a zero byte of stuffing, which both codecs allow after a frame: the segment
    // writer pads no chunk, and readers that walk the chunks expect even sizes.
    void append(const EncodedChunk& chunk, std::int64_t time) {
        if (chunk.data.size() >= 0xFFFFFFFFu) throw AuthoringError("a chunk of more than 4 GiB");
        const std::size_t length = chunk.data.size() + chunk.data.size() % 2;
        if (dataBytes_ + length <= kMemoryBudget) {
            memory_.insert(memory_.end(), chunk.data.begin(), chunk.data.end());
            memory_.resize(memory_.size() + length - chunk.data.size());
        } else {
            spill();
            const std::byte stuffing{0};
            if ((!chunk.data.empty() &&
                 std::fwrite(chunk.data.data(), 1, chunk.data.size(), file_.get()) != chunk.data.size()) ||
                (length > chunk.data.size() && std::fwrite(&stuffing, 1, 1, file_.get()) != 1))
                throw AuthoringError("the encoded chunks cannot be kept: the temporary file cannot be written");
        }
        entries_.push_back({dataBytes_, static_cast<std::uint32_t>(length), chunk.key, time});
        dataBytes_ += length;
        longest_ = std::max(longest_, static_cast<std::uint32_t>(length));
    }
    [[nodiscard]] std::size_t count() const override { return entries_.size(); }
    [[nodiscard]] std::int64_t time(std::size_t n) const override { return entries_[n].time; }
    [[nodiscard]] std::uint32_t length(std::size_t n) const override { return entries_[n].length; }
    [[nodiscard]] bool key(std::size_t n) const override { return entries_[n].key; }
    void read(std::size_t n, std::vector<std::byte>& out) override {
        const Entry& e = entries_[n];
        out.resize(e.length);
        if (e.length == 0) return;
        if (!file_) {
            std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(e.offset), e.length, out.begin());
            return;
        }
        if (::fseeko(file_.get(), static_cast<off_t>(e.offset), SEEK_SET) != 0 ||
            std::fread(out.data(), 1, out.size(), file_.get()) != out.size())
            throw AuthoringError("an encoded chunk cannot be read back from the temporary file");
        // Appending goes on at the end whatever was read.
        std::fseek(file_.get(), 0, SEEK_END);
    }
    [[nodiscard]] std::uint64_t dataBytes() const { return dataBytes_; }
    [[nodiscard]] std::uint32_t longest() const { return longest_; }

private:
    // Moves what is in memory to the temporary file, once.
    void spill() {
        if (file_) return;
        file_.reset(std::tmpfile());
        if (!file_ ||
            (!memory_.empty() && std::fwrite(memory_.data(), 1, memory_.size(), file_.get()) != memory_.size()))
            throw AuthoringError("the encoded chunks cannot be kept: the temporary file cannot be written");
        memory_ = {};
    }

    struct Entry {
        std::uint64_t offset;
        std::uint32_t length;
        bool key;
        std::int64_t time;
    };
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::vector<std::byte> memory_;
    std::unique_ptr<std::FILE, Closer> file_;  // none while the chunks fit in memory
    std::vector<Entry> entries_;
    std::uint64_t dataBytes_ = 0;
    std::uint32_t longest_ = 0;
};

}  // namespace vexo
