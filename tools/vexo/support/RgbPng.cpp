/*
 * Writes a picture as an 8-bit RGB PNG through libpng. Errors jump back into the writing function,
 * which frees libpng's structures and returns false; the caller, which owns the file and the
 * message buffer, turns that into text. An empty string means success.
 */
#include "support/RgbPng.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vexo::cli {

namespace {

constexpr std::size_t kErrorSize = 200;

// libpng requires that an error handler does not return, so the message is copied, cut to the
// buffer if need be, before the jump.
[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    std::snprintf(static_cast<char*>(png_get_error_ptr(png)), kErrorSize, "%s", message);
    std::longjmp(png_jmpbuf(png), 1);
}
void pngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: nothing in here may need a destructor.
bool write(std::FILE* file, const RgbPicture& picture, char* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, pngError, pngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Reached a second time, with a nonzero value, when a later libpng call fails.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width(), picture.height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are found by stride, which may differ from width times three.
    for (std::uint32_t y = 0; y < picture.height(); ++y)
        png_write_row(png, picture.data() + y * picture.stride());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string writeRgbPng(const std::string& path, const RgbPicture& picture) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return "cannot create " + path + ": " + std::strerror(errno);
    char error[kErrorSize] = "out of memory";
    if (!write(file.get(), picture, error)) return "cannot write " + path + ": " + error;
    // Buffered bytes may reach the disk only now, so closing can fail too. The release keeps the
    // deleter from closing the file again.
    if (std::fclose(file.release()) != 0) return "cannot write " + path + ": " + std::strerror(errno);
    return {};
}

}  // namespace vexo::cli
