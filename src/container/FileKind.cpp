/*
 * Decides whether a file's first bytes are an acceptable start and otherwise words the reason. The
 * checks run from the most specific to the least: an empty file, an accepted start, a RIFF file of
 * another form, a known signature, too few bytes, and last a quotation of the bytes themselves.
 */
#include "container/FileKind.h"

#include <algorithm>
#include <string_view>

#include "container/ContainerError.h"

namespace vexo {

namespace {

// bytes must occur exactly at offset from the file's start; kind is wording that completes "it
// seems to be".
struct Signature {
    std::size_t offset;
    std::string_view bytes;
    std::string_view kind;
};

// Formats a user is likely to hand over instead.
constexpr Signature kSignatures[] = {
    {4, "ftyp", "an MP4 or QuickTime file"},
    {4, "moov", "a QuickTime file"},
    {4, "mdat", "a QuickTime file"},
    {0, "\x1A\x45\xDF\xA3", "a Matroska or WebM file"},
    {0, std::string_view("\x00\x00\x01\xBA", 4), "an MPEG program stream"},
    {0, "OggS", "an Ogg file"},
    {0, "ID3", "an MP3 file"},
    {0, "fLaC", "a FLAC file"},
    {0, "FLV", "a Flash video file"},
    {0, "\x30\x26\xB2\x75", "an ASF or WMV file"},
    {0, "\x89PNG", "a PNG picture"},
    {0, "{", "a JSON text (a description is authored with vexo author)"},
};

}  // namespace

std::optional<std::string> notAviReason(std::span<const std::byte> head, std::uint64_t fileSize, AviStart start) {
    // Extra bytes in head are cut off, so the answer does not depend on how much a caller read.
    const std::string_view bytes(reinterpret_cast<const char*>(head.data()), std::min(head.size(), kFileKindHeadSize));
    if (fileSize == 0) return "not an AVI file: it is empty";
    const std::string_view tag = bytes.substr(0, std::min<std::size_t>(4, bytes.size()));
    // Here the four-byte tag is enough; a plain AVI needs all twelve bytes, as its form is at
    // 8..11.
    if (start == AviStart::AnySegment && (tag == "RIFF" || tag == "MRIF")) return std::nullopt;
    if (bytes.size() >= 12 && tag == "RIFF" && bytes.substr(8, 4) == "AVI ") return std::nullopt;
    std::string reason = "not an AVI file";
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF") {
        reason += ": a RIFF file of form \"" + printableBytes(bytes.substr(8, 4)) + "\"";
        return reason;
    }
    // Each signature asks only for the length it needs, and the size test keeps substr within
    // range. This comes before the length message so that a short file starting with "ID3" is
    // still named.
    for (const Signature& s : kSignatures)
        if (bytes.size() >= s.offset + s.bytes.size() && bytes.substr(s.offset, s.bytes.size()) == s.bytes)
            return reason + ": it seems to be " + std::string(s.kind);
    if (bytes.size() < 12) return reason + ": its " + std::to_string(bytes.size()) + " bytes are too few for a header";
    return reason + ": it begins with \"" + printableBytes(bytes.substr(0, 8)) + "\"";
}

}  // namespace vexo
