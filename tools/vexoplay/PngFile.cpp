#include "PngFile.h"

#include "EventLine.h"

#include <cstdio>
#include <memory>
#include <span>

namespace vexo::play {

namespace {

// A stored deflate block holds at most this many bytes.
constexpr std::size_t kStoredBlock = 65535;

void putU32BE(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data) {
    // The length counts the data alone, while the checksum covers the type and the data.
    putU32BE(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    putU32BE(out, crc32(std::as_bytes(std::span<const std::uint8_t>(body))));
}

// The zlib stream of the filtered rows, in stored blocks.
std::vector<std::uint8_t> zlibStored(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out = {0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(kStoredBlock, raw.size() - at);
        const bool last = at + n == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(~n));
        out.push_back(static_cast<std::uint8_t>(~n >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putU32BE(out, (b << 16) | a);
    return out;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string writePng(const std::wstring& path, std::uint32_t width, std::uint32_t height,
                     const std::vector<std::uint8_t>& rgb) {
    // The exact size match keeps the row iterators below within rgb.
    if (width == 0 || height == 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3)
        return "the picture has no pixels";
    std::vector<std::uint8_t> raw;
    raw.reserve((static_cast<std::size_t>(width) * 3 + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * width * 3);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(width) * 3);
    }
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putU32BE(header, width);
    putU32BE(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter choice, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", zlibStored(raw));
    putChunk(png, "IEND", {});

    std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"wb"));
    if (!file) return "cannot create the file";
    if (std::fwrite(png.data(), 1, png.size(), file.get()) != png.size()) return "cannot write the file";
    // Closed by hand because buffered data may fail to reach the disk only now; release keeps the
    // deleter from closing the file twice.
    if (std::fclose(file.release()) != 0) return "cannot write the file";
    return {};
}

}  // namespace vexo::play
