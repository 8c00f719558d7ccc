// The index build: the first byte chooses the streams' kinds, the rest is index chunk data.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "container/StreamIndex.h"

// Builds the index of four streams twice, for all at once and one by one, and traps when the entry
// counts differ, frame numbers fall or a key search leaves its range.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vexo;
    if (size == 0) return 0;
    std::vector<StreamKind> kinds;
    // Two bits per stream, lowest first: 0xE4 gives streams 0 to 3 the kinds 0, 1, 2 and 3.
    for (int i = 0; i < 4; ++i) kinds.push_back(static_cast<StreamKind>((data[0] >> (2 * i)) & 3));
    const std::span<const std::byte> index(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    const std::vector<StreamIndex> all = StreamIndex::buildAll(index, kinds);
    for (std::size_t s = 0; s < all.size(); ++s) {
        const StreamIndex one = StreamIndex::build(index, static_cast<std::uint32_t>(s), kinds[s]);
        if (one.entryCount() != all[s].entryCount()) __builtin_trap();
        const auto frames = one.frameNumbers();
        for (std::size_t i = 1; i < frames.size(); ++i) {
            if (frames[i] < frames[i - 1]) __builtin_trap();
        }
        // Runs one past the last entry on purpose, so the lookups also meet an index equal to
        // entryCount(). nextKey() may return that count itself, but nothing larger.
        for (std::size_t i = 0; i <= one.entryCount(); ++i) {
            if (one.nextKey(i) > one.entryCount() && one.entryCount() > 0) __builtin_trap();
            if (one.previousKey(i) > i) __builtin_trap();
            (void)one.offset(i);
        }
    }
    return 0;
}
