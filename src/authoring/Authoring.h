// Writes a complete file from a description, laid out as the demultiplexer reads it: a first segment,
// a second segment holding the menu list, one menu segment ("MRIF") per menu media, one segment per
// title. Every object id, every media source's offset and size, every highlight's section of its menu
// segment's subtitle stream and every stream's name is computed here; the menu chunk is writeMenu's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "authoring/Description.h"
#include "authoring/SegmentWriter.h"
#include "menu/MenuNodes.h"

namespace vexo {

struct AuthoredSegment {
    enum class Role { First, MenuList, Menu, Title };
    Role role = Role::First;
    std::string id;  // the menu media's or the title's id
    SegmentLayout layout;
};

struct AuthoredFile {
    std::vector<std::byte> bytes;
    std::vector<AuthoredSegment> segments;  // in file order
    std::unique_ptr<VexoMediaManager> menu;  // the tree the menu chunk was written from
};

// The frames of the first segment when the description gives none: a second at 25 frames a second.
inline constexpr std::uint32_t kDefaultFirstSegmentFrames = 25;

// The stream name that carries a track's language and type code: "Commentary - en;03".
std::string trackStreamName(const TrackDescription& track);

// Throws AuthoringError when a medium cannot be read or made. The description is expected to have
// passed the checker; what the checker finds, the writer does not look for again.
AuthoredFile authorFile(const Description& description);

}  // namespace vexo
