// What a file that is not of this format seems to be, told from its first bytes, so that every reader
// (the tool's commands, authoring's import, the demultiplexer) says the same about it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vexo {

// Bytes of the file's start that notAviReason looks at.
constexpr std::size_t kFileKindHeadSize = 12;

// What a file must begin with: a plain AVI ("RIFF" of form "AVI "), or any segment of this format ("RIFF"
// of any form, or "MRIF": a segment written out on its own).
enum class AviStart { Plain, AnySegment };

// None when head (the file's first bytes, up to kFileKindHeadSize) begins as start says; else the reason,
// "not an AVI file: ...", with what the file seems to be when its start tells (MP4, Matroska ...).
// fileSize: the whole file's length.
std::optional<std::string> notAviReason(std::span<const std::byte> head, std::uint64_t fileSize, AviStart start);

}  // namespace vexo
