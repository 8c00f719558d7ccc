/*
 * Finds and loads the media plug-in, then routes the media classes to it. mediaPlugin() is the
 * single gate: the first call searches for the library and asks its entry function for the plug-in
 * object, and later calls reuse that pointer. The constructors, open functions and codec name
 * lookups below go through it, so any of them may trigger the load and throw MediaError when it
 * fails.
 */
#include "media/MediaPlugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <mutex>
#include <vector>

#include "media/MediaError.h"

namespace vexo {

namespace {

constexpr const char* kPluginFile = "libvexo-media.so";

// The folder of the running program, where a tool finds the plug-in beside it or below ../lib.
std::filesystem::path programFolder() {
    char path[PATH_MAX];
    // readlink adds no terminating null, so the string is built from the returned length. An empty
    // result makes the loader skip the places relative to the program.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    return std::filesystem::path(std::string(path, static_cast<std::size_t>(n))).parent_path();
}

const MediaPlugin* loadPlugin() {
    // A program linked with the plug-in has it already.
    if (void* entry = ::dlsym(RTLD_DEFAULT, kMediaPluginEntry)) return reinterpret_cast<MediaPluginEntry>(entry)();
    std::vector<std::filesystem::path> candidates;
    const std::filesystem::path folder = programFolder();
    if (!folder.empty()) {
        candidates.push_back(folder / kPluginFile);
        candidates.push_back(folder / VEXO_MEDIA_PLUGIN_FROM_BINDIR / kPluginFile);
    }
    candidates.emplace_back(VEXO_MEDIA_PLUGIN_BUILD_PATH);
    std::string reasons;
    for (const std::filesystem::path& candidate : candidates) {
        // The error_code overload keeps an unreadable folder from throwing; such a candidate is
        // passed over.
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec)) continue;
        // RTLD_NOW brings unresolved symbols to light here, where the next candidate can still be
        // tried. The handle is not closed after success, since the plug-in object and its code
        // live in that library.
        void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            // dlerror() is read at once, as a later dl call would replace the message.
            reasons += std::string("; ") + ::dlerror();
            continue;
        }
        if (void* entry = ::dlsym(handle, kMediaPluginEntry)) return reinterpret_cast<MediaPluginEntry>(entry)();
        reasons += "; " + candidate.string() + " has no " + kMediaPluginEntry;
    }
    std::string looked;
    for (const std::filesystem::path& candidate : candidates)
        looked += (looked.empty() ? "" : ", ") + candidate.string();
    throw MediaError(std::string("the media plug-in ") + kPluginFile + " cannot be loaded (looked for " + looked + ")" +
                     reasons);
}

}  // namespace

const MediaPlugin& mediaPlugin() {
    // Loaded once; a failure is thrown to the caller and tried again on the next use.
    static std::mutex mutex;
    static const MediaPlugin* plugin = nullptr;
    // Held during the load too, so threads that arrive together wait for one load.
    const std::lock_guard lock(mutex);
    if (plugin == nullptr) plugin = loadPlugin();
    return *plugin;
}

std::optional<std::string> videoCodecName(FourCC compression) { return mediaPlugin().videoCodecName(compression); }

std::optional<std::string> audioCodecName(std::uint16_t formatTag, std::uint16_t bitsPerSample) {
    return mediaPlugin().audioCodecName(formatTag, bitsPerSample);
}

Mpeg4Encoder::Mpeg4Encoder(const Settings& settings) : engine_(mediaPlugin().mpeg4Encoder(settings)) {}
Mpeg4Encoder::~Mpeg4Encoder() = default;

Mp3Encoder::Mp3Encoder(std::uint32_t sampleRate, std::uint16_t channels, std::uint32_t bitrate)
    : engine_(mediaPlugin().mp3Encoder(sampleRate, channels, bitrate)) {}
Mp3Encoder::~Mp3Encoder() = default;

VideoDecoder::VideoDecoder(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::open(FourCC compression, std::int32_t width, std::int32_t height,
                                                 std::span<const std::byte> extra) {
    std::unique_ptr<Engine> engine = mediaPlugin().videoDecoder(compression, width, height, extra);
    // No engine means no decoder for this compression; the caller gets null, not an exception.
    if (!engine) return nullptr;
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(engine)));
}

MatroskaWriter::MatroskaWriter(std::string path) : engine_(mediaPlugin().matroskaWriter(std::move(path))) {}
MatroskaWriter::~MatroskaWriter() = default;

std::unique_ptr<MediaFile> MediaFile::open(const std::string& path) { return mediaPlugin().mediaFile(path); }

}  // namespace vexo
