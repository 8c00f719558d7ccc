// Subpicture decoding speed: decoded pixels per second on 720 x 480 packets, beside the floor of each:
// clearing the bitmap and copying the packet, the least a decoder of it does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "authoring/SubpictureEncoder.h"
#include "subtitle/SubpictureDecoder.h"

namespace {

// A typical subtitle: two bands of text-like strokes (runs of 1 to 12 pixels) on a clear background.
vexo::SubpictureBitmap textLike() {
    vexo::SubpictureBitmap b(720, 480);
    // The fixed seed makes the picture the same on every run, so timings can be compared. The
    // multiplication wraps at 32 bits, which is well defined for unsigned values.
    std::uint32_t seed = 7;
    for (std::uint32_t line = 0; line < b.height; ++line) {
        if (line % 240 < 150) continue;
        std::uint32_t x = 40;
        while (x < 680) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, and the remainder folds 12 to 15 back onto 0 to 3,
            // so runs of 1 to 4 pixels come up twice as often as longer ones.
            const std::uint32_t run = 1 + (seed >> 28) % 12;
            const auto colour = static_cast<std::uint8_t>(1 + (seed >> 20) % 3);
            for (std::uint32_t i = 0; i < run && x < 680; ++i) b.at(x++, line) = colour;
            // The gap is 0 to 5 pixels. With no gap, two strokes of the same colour join into one
            // longer run.
            x += (seed >> 12) % 6;
        }
    }
    return b;
}

// The worst case the field offset allows: short runs everywhere.
vexo::SubpictureBitmap busy() {
    vexo::SubpictureBitmap b(720, 480);
    std::uint32_t seed = 11;
    // Walks the pixels as one flat array, so a run of 1 to 8 pixels may carry on from the end of
    // one line into the next.
    std::size_t p = 0;
    while (p < b.pixels.size()) {
        seed = seed * 1664525u + 1013904223u;
        const std::size_t run = 1 + ((seed >> 16) & 7);
        for (std::size_t i = 0; i < run && p < b.pixels.size(); ++i)
            b.pixels[p++] = static_cast<std::uint8_t>(seed >> 30);
    }
    return b;
}

// Encoding, header unpacking and the output allocation happen once, before the loop. All passes
// decode into the same buffer.
void decode(benchmark::State& state, const vexo::SubpictureBitmap& bitmap) {
    const std::vector<std::byte> packet = vexo::encodeSubtitlePacket(vexo::SubpictureHeader{}, bitmap);
    const auto header = vexo::unpackSubpictureHeader(packet);
    std::vector<std::byte> out(vexo::decodedSubpictureSize(bitmap.width, bitmap.height));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexo::decodeSubpicture(*header, out));
        benchmark::ClobberMemory();
    }
    // One pass is 345,600 pixels. The product is taken in 64 bits, as 32 would overflow after
    // about 12,400 passes.
    state.SetItemsProcessed(state.iterations() * std::int64_t{bitmap.width} * bitmap.height);
    state.counters["coded_bytes"] = static_cast<double>(packet.size());
}

// Uses the same packet, output size and pixel count as decode, so the two rates can be compared
// directly.
void floor(benchmark::State& state, const vexo::SubpictureBitmap& bitmap) {
    const std::vector<std::byte> packet = vexo::encodeSubtitlePacket(vexo::SubpictureHeader{}, bitmap);
    std::vector<std::byte> copy(packet.size());
    std::vector<std::byte> out(vexo::decodedSubpictureSize(bitmap.width, bitmap.height));
    for (auto _ : state) {
        std::memset(out.data(), 0, out.size());
        std::memcpy(copy.data(), packet.data(), packet.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(copy.data());
        // DoNotOptimize exposes both buffers and ClobberMemory then acts as a read of them;
        // without the pair the compiler could drop the memset and memcpy.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{bitmap.width} * bitmap.height);
}

void BM_DecodeTextLike720x480(benchmark::State& state) { decode(state, textLike()); }
void BM_FloorTextLike720x480(benchmark::State& state) { floor(state, textLike()); }
void BM_FloorBusy720x480(benchmark::State& state) { floor(state, busy()); }
void BM_DecodeBusy720x480(benchmark::State& state) { decode(state, busy()); }
// Nothing is drawn on this bitmap, and it has no floor benchmark beside it.
void BM_DecodeBlank720x480(benchmark::State& state) { decode(state, vexo::SubpictureBitmap(720, 480)); }

}  // namespace

// Benchmarks run in the order they are registered, so each floor is printed just above the decode
// it belongs to.
BENCHMARK(BM_FloorTextLike720x480);
BENCHMARK(BM_DecodeTextLike720x480);
BENCHMARK(BM_FloorBusy720x480);
BENCHMARK(BM_DecodeBusy720x480);
BENCHMARK(BM_DecodeBlank720x480);
