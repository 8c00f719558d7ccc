// Our subtitle packets wrapped as DVD subpicture units: read back here as a DVD decoder reads them, and
// drawn by GStreamer's own dvdspu over a black picture.
#include <gtest/gtest.h>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include "authoring/SubpictureEncoder.h"
#include "gst/DvdSubpicture.h"
#include "subtitle/SubtitlePacket.h"

namespace vexo::gst {
namespace {

// A picture with a different pixel value in each corner and a stripe of each value, so that a line, a
// field or a column out of place shows.
SubpictureBitmap testBitmap(std::uint16_t width, std::uint16_t height) {
    SubpictureBitmap b(width, height, 0);
    for (std::uint32_t line = 0; line < height; ++line)
        for (std::uint32_t x = 0; x < width; ++x) b.at(x, line) = static_cast<std::uint8_t>((x / 3 + line) % 4);
    // The right corners are set by hand because the pattern there depends on the size. In a
    // picture of one line both writes hit the same pixel and the later value, 2, stays.
    b.at(width - 1, 0) = 3;
    b.at(width - 1, height - 1) = 2;
    return b;
}

// Builds the packet that the wrapper takes as input. Right and bottom are one past the last column
// and line, and the four colours are black, white, red and blue for pixel values 0 to 3, which the
// colour checks below rely on.
std::vector<std::byte> packetOf(const SubpictureBitmap& bitmap, std::uint16_t left, std::uint16_t top) {
    SubpictureHeader fields;
    fields.setTimeRange("[00:00:01.000-00:00:03.000]");
    fields.left = left;
    fields.top = top;
    fields.right = static_cast<std::uint16_t>(left + bitmap.width);
    fields.bottom = static_cast<std::uint16_t>(top + bitmap.height);
    fields.setColour(0, {0, 0, 0});
    fields.setColour(1, {255, 255, 255});
    fields.setColour(2, {255, 0, 0});
    fields.setColour(3, {0, 0, 255});
    return encodeSubtitlePacket(fields, bitmap);
}

// Reads two bytes, high byte first, so 0x32 0x10 gives 0x3210. The checked at() throws on a bad
// offset in a unit instead of reading past its end.
std::uint32_t u16(const std::vector<std::byte>& u, std::size_t at) {
    return (std::to_integer<std::uint32_t>(u.at(at)) << 8) | std::to_integer<std::uint32_t>(u.at(at + 1));
}

// What a DVD decoder reads of a unit.
struct ReadUnit {
    bool forced = false, started = false, stopped = false;
    // Taken from the control sequence that holds the stop command, in steps of 1024 ticks of a 90
    // kHz clock.
    std::uint32_t stopDelay = 0;
    // Both corners are inclusive, in picture coordinates.
    std::uint32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    std::uint32_t fieldOffset[2] = {};
    // One pixel value per column, top to bottom, with the two fields already woven together.
    std::vector<std::vector<std::uint8_t>> lines;
};

// Reads a unit four bits at a time, high half of each byte first. It keeps a reference to the
// bytes, so the vector must outlive it.
class Nibbles {
public:
    // The position counts nibbles, hence the doubled byte offset.
    Nibbles(const std::vector<std::byte>& u, std::size_t at) : u_(u), at_(at * 2) {}
    unsigned next() {
        const auto byte = std::to_integer<unsigned>(u_.at(at_ / 2));
        const unsigned n = (at_ % 2 == 0) ? byte >> 4 : byte & 0xF;
        ++at_;
        return n;
    }
    // Moves an odd position up to the next whole byte and leaves an even one alone.
    void align() { at_ += at_ % 2; }

private:
    const std::vector<std::byte>& u_;
    std::size_t at_;
};

// Follows the chain of control sequences first, since these give the area and the field offsets
// without which the pixel data cannot be decoded. Mismatches in the fixed parts are reported
// without stopping the read, and an unknown command ends it, because its length is not known.
ReadUnit readUnit(const std::vector<std::byte>& u) {
    ReadUnit r;
    EXPECT_EQ(u16(u, 0), u.size());
    std::size_t seq = u16(u, 2);
    // The limit keeps a unit whose sequences point at each other from looping for ever.
    for (int guard = 0; guard < 4; ++guard) {
        const std::uint32_t delay = u16(u, seq);
        const std::size_t next = u16(u, seq + 2);
        std::size_t p = seq + 4;
        for (bool end = false; !end;) {
            switch (std::to_integer<unsigned>(u.at(p++))) {
            case 0x00: r.forced = true; break;
            case 0x01: r.started = true; break;
            case 0x02:
                r.stopped = true;
                r.stopDelay = delay;
                break;
            // The colour map must be the identity: pixel value n uses entry n of the colour table.
            case 0x03:
                EXPECT_EQ(u16(u, p), 0x3210u);
                p += 2;
                break;
            // Contrast, one nibble per pixel value from 3 down to 0: values 1 to 3 are opaque and
            // 0 is transparent.
            case 0x04:
                EXPECT_EQ(u16(u, p), 0xFFF0u);
                p += 2;
                break;
            case 0x05: {
                const std::uint32_t a = u16(u, p), b = u16(u, p + 2), c = u16(u, p + 4);
                r.x1 = a >> 4;
                r.x2 = ((a & 0xF) << 8) | (b >> 8);
                r.y1 = ((b & 0xFF) << 4) | (c >> 12);
                r.y2 = c & 0xFFF;
                p += 6;
                break;
            }
            case 0x06:
                r.fieldOffset[0] = u16(u, p);
                r.fieldOffset[1] = u16(u, p + 2);
                p += 4;
                break;
            case 0xFF: end = true; break;
            default: ADD_FAILURE() << "unknown command"; return r;
            }
        }
        // The last sequence names itself as the next one.
        if (next == seq) break;
        seq = next;
    }
    const std::uint32_t width = r.x2 - r.x1 + 1, height = r.y2 - r.y1 + 1;
    // 0xFF is no pixel value, so a pixel left undecoded would fail the comparison.
    r.lines.assign(height, std::vector<std::uint8_t>(width, 0xFF));
    for (int field = 0; field < 2; ++field) {
        Nibbles in(u, r.fieldOffset[field]);
        for (std::uint32_t line = field; line < height; line += 2) {
            for (std::uint32_t x = 0; x < width;) {
                // One nibble for runs of 1 to 3, two up to 15, three up to 63, four beyond and to the line end.
                unsigned code = in.next();
                // The size of the code read so far tells whether another nibble follows. A run of
                // 5 of value 2 is 0x16: the first nibble, 1, is below 4, so the 6 is read too, and
                // 0x16 splits into 5 and 2. A run of 20 of value 3 is 0x053, three nibbles.
                if (code < 0x4) {
                    code = (code << 4) | in.next();
                    if (code < 0x10) {
                        code = (code << 4) | in.next();
                        if (code < 0x40) code = (code << 4) | in.next();
                    }
                }
                std::uint32_t run = code >> 2;
                // A run of 0 means up to the line's end. A longer run is cut there as well, so
                // that the write stays within the line.
                if (run == 0 || x + run > width) run = width - x;
                for (std::uint32_t i = 0; i < run; ++i) r.lines[line][x++] = static_cast<std::uint8_t>(code & 3);
            }
            // Each line's codes start on a whole byte.
            in.align();
        }
    }
    return r;
}

TEST(DvdSubpicture, UnitHoldsThePictureOneTransparentColumnWiderWithItsPlaceAndTimes) {
    struct Case {
        const char* name;
        std::uint16_t width, height, left, top;
        std::optional<std::int64_t> displayFor;
    };
    const Case cases[] = {
        {"a subtitle for two seconds", 37, 9, 100, 380, 20'000'000},
        {"a highlight until the next", 200, 30, 240, 200, std::nullopt},
        {"a single line at the origin", 5, 1, 0, 0, 1},
        {"odd height with runs past 255", 700, 3, 10, 20, 5'000'000},
    };
    // A case with a display time must carry a start and a stop command, and a case without one
    // only the forced start, so that it stays until something replaces it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SubpictureBitmap bitmap = testBitmap(c.width, c.height);
        const auto wrapped = wrapAsDvdSubpicture(packetOf(bitmap, c.left, c.top), c.displayFor);
        ASSERT_TRUE(wrapped);
        const ReadUnit r = readUnit(wrapped->unit);
        EXPECT_EQ(r.forced, !c.displayFor);
        EXPECT_EQ(r.started, c.displayFor.has_value());
        EXPECT_EQ(r.stopped, c.displayFor.has_value());
        if (c.displayFor) {
            // The time is in units of 100 ns. Two seconds, 20,000,000, make 180,000 ticks and a
            // delay of 175 after rounding down; a time of 1 gives a delay of 0 but still a stop
            // command.
            EXPECT_EQ(r.stopDelay, static_cast<std::uint32_t>(*c.displayFor * 90000 / 10000000 / 1024));
        }
        EXPECT_EQ(r.x1, c.left);
        // The inclusive right edge is one more than the picture's own last column, left + width -
        // 1, because of the added column.
        EXPECT_EQ(r.x2, c.left + c.width);
        EXPECT_EQ(r.y1, c.top);
        EXPECT_EQ(r.y2, c.top + c.height - 1u);
        ASSERT_EQ(r.lines.size(), c.height);
        for (std::uint32_t line = 0; line < c.height; ++line) {
            for (std::uint32_t x = 0; x < c.width; ++x)
                ASSERT_EQ(r.lines[line][x], bitmap.at(x, line)) << x << "," << line;
            // The added column must be value 0, the transparent one.
            EXPECT_EQ(r.lines[line][c.width], 0) << "line " << line;
        }
        EXPECT_EQ(wrapped->colours[1], dvdColourOf(255, 255, 255));
        EXPECT_EQ(wrapped->colours[2], dvdColourOf(255, 0, 0));
        // Entries past the packet's four colours stay zero.
        EXPECT_EQ(wrapped->colours[4], 0u);
    }
}

TEST(DvdSubpicture, ColoursAreLimitedRangeLumaAndColourDifferences) {
    // Black is luma 16 and white 235, both with neutral differences of 128 (0x80). Only a real
    // colour such as red shows the order of the two differences.
    EXPECT_EQ(dvdColourOf(0, 0, 0), 0x108080u);
    EXPECT_EQ(dvdColourOf(255, 255, 255), 0xEB8080u);
    // Red: luma 81, red difference 240, blue difference 90.
    EXPECT_EQ(dvdColourOf(255, 0, 0), (81u << 16) | (240u << 8) | 90u);
}

TEST(DvdSubpicture, PacketsThatCannotBeShownGiveNone) {
    // The packet is valid as it stands, so each refusal below comes from the one thing changed.
    const std::vector<std::byte> packet = packetOf(testBitmap(8, 4), 10, 10);
    EXPECT_FALSE(wrapAsDvdSubpicture(std::span(packet).first(kSubpictureHeaderSize - 1), std::nullopt));
    std::vector<std::byte> huge = packet;
    // Width and height of 65535 each: more pixels than a decoder allocates for.
    for (std::size_t at : {27u, 28u, 29u, 30u}) huge[at] = std::byte{0xFF};
    EXPECT_FALSE(wrapAsDvdSubpicture(huge, std::nullopt));
    std::vector<std::byte> farRight = packet;
    // The low byte comes first, so left becomes 4095, and a picture 8 columns wide no longer fits
    // in 12 bits.
    farRight[31] = std::byte{0xFF};  // left 0x0FFx: beyond the 12-bit area
    farRight[32] = std::byte{0x0F};
    EXPECT_FALSE(wrapAsDvdSubpicture(farRight, std::nullopt));
}

// dvdspu draws the unit over a black 720 x 480 picture: the colours land where the packet puts them,
// the rightmost column of the picture included, and value 0 stays transparent.
TEST(DvdSubpicture, DvdspuDrawsTheWholePictureInItsColours) {
    SubpictureBitmap bitmap(40, 20, 0);
    for (std::uint32_t line = 0; line < 20; ++line)
        for (std::uint32_t x = 0; x < 40; ++x) bitmap.at(x, line) = x < 20 ? 2 : 3;  // red, then blue
    // A transparent hole of whole chroma samples (the picture is 4:2:0), in both fields.
    for (std::uint32_t line = 4; line < 6; ++line)
        for (std::uint32_t x = 10; x < 14; ++x) bitmap.at(x, line) = 0;
    const auto wrapped = wrapAsDvdSubpicture(packetOf(bitmap, 100, 50), std::nullopt);
    ASSERT_TRUE(wrapped);

    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "videotestsrc pattern=black num-buffers=3 ! video/x-raw,format=I420,width=720,height=480,framerate=25/1 ! "
        "dvdspu name=spu ! videoconvert ! video/x-raw,format=RGB ! appsink name=out sync=false "
        "appsrc name=sub format=time caps=subpicture/x-dvd ! spu.subpicture",
        &error);
    ASSERT_TRUE(pipeline) << (error ? error->message : "");
    GstElement* sub = gst_bin_get_by_name(GST_BIN(pipeline), "sub");
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstStructure* clut =
        gst_structure_new("application/x-gst-dvd", "event", G_TYPE_STRING, "dvd-spu-clut-change", nullptr);
    // The fields are named clut00 to clut15, so numbers below ten get a leading zero.
    for (std::size_t i = 0; i < 16; ++i)
        gst_structure_set(clut, ("clut" + std::string(i < 10 ? "0" : "") + std::to_string(i)).c_str(), G_TYPE_INT,
                          static_cast<gint>(wrapped->colours[i]), nullptr);
    GstPad* subPad = gst_element_get_static_pad(sub, "src");
    // The source takes ownership of the buffer, which holds a copy of the unit, so neither is
    // released here.
    gst_app_src_push_buffer(GST_APP_SRC(sub), [&] {
        GstBuffer* b = gst_buffer_new_memdup(wrapped->unit.data(), wrapped->unit.size());
        GST_BUFFER_PTS(b) = 0;
        return b;
    }());
    // The colour table goes before the unit in the stream: sent once the source has started.
    gst_pad_push_event(subPad, gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, clut));
    gst_object_unref(subPad);
    gst_app_src_end_of_stream(GST_APP_SRC(sub));

    GstSample* sample = nullptr;
    // The second frame is the one examined. The time limit turns a stalled pipeline into a failure
    // instead of a hang.
    for (int i = 0; i < 2; ++i) {
        if (sample) gst_sample_unref(sample);
        sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 10 * GST_SECOND);
        ASSERT_TRUE(sample);
    }
    GstMapInfo map;
    // The frame belongs to the sample, which must stay referenced until the frame is unmapped.
    GstBuffer* frame = gst_sample_get_buffer(sample);
    ASSERT_TRUE(gst_buffer_map(frame, &map, GST_MAP_READ));
    // A row is 720 * 3 = 2160 bytes, already a multiple of 4, so rows follow each other without
    // padding.
    auto rgb = [&](int x, int y) {
        const std::uint8_t* p = map.data + (static_cast<std::size_t>(y) * 720 + x) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Conversion to luma and colour differences and back shifts the values a little, so each
    // channel may be off by up to 24.
    auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 24) return false;
        return true;
    };
    EXPECT_TRUE(near(rgb(105, 60), {255, 0, 0}));
    EXPECT_TRUE(near(rgb(130, 60), {0, 0, 255}));
    EXPECT_TRUE(near(rgb(139, 60), {0, 0, 255})) << "the picture's rightmost column";
    // Column 140 is the unit's added column, which must leave the black picture visible.
    EXPECT_TRUE(near(rgb(140, 60), {0, 0, 0})) << "right of the picture";
    EXPECT_TRUE(near(rgb(111, 54), {0, 0, 0})) << "a transparent pixel of the first field";
    EXPECT_TRUE(near(rgb(112, 55), {0, 0, 0})) << "a transparent pixel of the second field";
    EXPECT_TRUE(near(rgb(99, 60), {0, 0, 0}));
    gst_buffer_unmap(frame, &map);
    gst_sample_unref(sample);
    // The pipeline has to reach the NULL state before its last reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sub);
    gst_object_unref(out);
    gst_object_unref(pipeline);
}

}  // namespace
}  // namespace vexo::gst
