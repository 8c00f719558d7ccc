/*
 * Writes a picture as a PNG through a C stream, handing writePng one callback that finds a row by
 * its stride and another that stores the encoded bytes.
 */
#include "support/RgbPng.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "authoring/PngImage.h"

namespace vexo::cli {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string writeRgbPng(const std::string& path, const RgbPicture& picture) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return "cannot create " + path + ": " + std::strerror(errno);
    int writeError = 0;
    const std::string error = writePng(
        {picture.width(), picture.height(), PngColourType::Rgb, {}, {}},
        [&](std::uint32_t y) { return picture.data() + y * picture.stride(); },
        [&](std::span<const std::byte> bytes) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size()) return true;
            // Saved at once, since later calls may change errno; it is reported ahead of
            // writePng's own message.
            writeError = errno;
            return false;
        });
    if (writeError != 0) return "cannot write " + path + ": " + std::strerror(writeError);
    if (!error.empty()) return "cannot write " + path + ": " + error;
    // Buffered bytes may reach the file only at the close, so its result counts too. release()
    // gives up ownership first, or FileCloser would close the stream again.
    if (std::fclose(file.release()) != 0) return "cannot write " + path + ": " + std::strerror(errno);
    return {};
}

}  // namespace vexo::cli
