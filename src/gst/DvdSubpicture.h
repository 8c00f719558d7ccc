// Our subtitle packets as DVD subpicture units, which GStreamer's dvdspu draws over the video: the same
// run-length coded fields, placed by a DVD command block, with the packet's four colours as the colour
// table. A pure step, tested natively.
//
// The lines are coded again one pixel wider (a transparent last column) because dvdspu leaves the
// rightmost column of a display area undrawn.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vexo::gst {

// The colour table entry of each of the 16 indices, as the DVD colour table event gives them:
// 0x00YYVVUU (luma, red difference, blue difference).
using DvdColourTable = std::array<std::uint32_t, 16>;

struct DvdSubpicture {
    std::vector<std::byte> unit;  // the subpicture unit, its two size bytes first
    DvdColourTable colours{};
};

// The DVD's unit of a display delay: 1024 ticks of its 90 kHz clock.
inline constexpr std::int64_t kDvdDelayTicks = 1024;
inline constexpr std::int64_t kDvdClockRate = 90000;

// None when the packet is shorter than its header, its bitmap is larger than a decoder allocates for,
// or the unit would not fit the 16-bit sizes of the format. displayFor (100-ns units): how long it shows;
// none for a subpicture that shows until the next (a menu highlight), which is forced as well.
std::optional<DvdSubpicture> wrapAsDvdSubpicture(std::span<const std::byte> packet,
                                                 std::optional<std::int64_t> displayFor);

// BT.601 limited range, as DVD colour tables hold them.
std::uint32_t dvdColourOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

}  // namespace vexo::gst
