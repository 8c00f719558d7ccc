#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/FourCC.h"

namespace vexo {

// Where and why a parser gave up: the file offset of the structure at fault and a reason for people.
struct ContainerError {
    std::uint64_t offset = 0;
    std::string reason;
};

// Bytes as text: printable ASCII as it is, other bytes (and \ and ") as \xNN.
std::string printableBytes(std::string_view bytes);
// A FourCC's four bytes as printableBytes writes them.
std::string printableFourCC(const FourCC& id);

}  // namespace vexo
