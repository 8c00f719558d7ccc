// Writes a complete file from a description, laid out as the demultiplexer reads it: a first segment,
// a second segment holding the menu list, one menu segment ("MRIF") per menu media, one segment per
// title. Every object id, every media source's offset and size, every highlight's section of its menu
// segment's subtitle stream and every stream's name is computed here; the menu chunk is writeMenu's.
// Every stream is planned and every size computed before the first byte is written; then the chunks
// are made and written one at a time, so that memory holds one chunk and the index being written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "authoring/Description.h"
#include "authoring/GeneratedMedia.h"
#include "authoring/SegmentWriter.h"
#include "authoring/TitleMedia.h"
#include "menu/MenuNodes.h"

namespace vexo {

struct AuthoredSegment {
    enum class Role { First, MenuList, Menu, Title };
    Role role = Role::First;
    std::string id;  // the menu media's or the title's id
    SegmentLayout layout;
};

struct AuthoredFile {
    std::vector<std::byte> bytes;            // empty when the file went to a sink
    std::vector<AuthoredSegment> segments;   // in file order
    std::unique_ptr<VexoMediaManager> menu;  // the tree the menu chunk was written from
};

// The frames of the first segment when the description gives none: a second at 25 frames a second.
inline constexpr std::uint32_t kDefaultFirstSegmentFrames = 25;

// The stream name that carries a track's language and type code: "Commentary - en;03".
std::string trackStreamName(const TrackDescription& track);

// The size field of a segment of these streams (named as they are written) with the metadata; more than
// the 32-bit field holds when the segment is too large to be written.
std::uint64_t plannedSegmentSize(FourCC tag, const std::vector<StreamPlan>& streams,
                                 const std::optional<std::u16string>& metadata);
// Why a segment of this size field cannot be written; none when it can.
std::optional<std::string> segmentSizeMistake(std::uint64_t sizeField);

// The highlights of every button shown over a menu media: one packet each, the subtitle stream of its
// menu segment; entries gets each button's entry in it. A highlight that cannot be made throws
// AuthoringError with its place.
StreamPlan highlightPlan(const Description& description, const std::string& menuMedia, MediaLibrary& library,
                         std::map<const ButtonDescription*, std::uint32_t>& entries);

struct AuthoringOptions {
    bool keepChunkLayouts = false;  // every media chunk in the segments' layouts
    // Called as the file is written, every few megabytes and at the end: the bytes written and the file's size.
    std::function<void(std::uint64_t written, std::uint64_t total)> progress;
    // What taking in media that must be transcoded tells, while the streams are planned.
    ImportNotices imports;
};

// Writes the file into the sink, each chunk as it is made; the bytes of the file returned are empty.
// Throws AuthoringError, with the place in the description, when a medium cannot be read or made or a
// segment would be too large; nothing is written then, as every stream is planned first (a medium that
// fails while it is read still stops the writing half-way). The description is expected to have passed
// the checker, which plans the streams the same way.
AuthoredFile writeAuthoredFile(const Description& description, ByteSink& sink, const AuthoringOptions& options = {});
// The same file in memory, with every chunk's layout.
AuthoredFile authorFile(const Description& description);

}  // namespace vexo
