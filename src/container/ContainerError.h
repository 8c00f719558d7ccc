#pragma once

#include <cstdint>
#include <string>

#include "support/FourCC.h"

namespace vexo {

// Where and why a parser gave up: the file offset of the structure at fault and a reason for people.
struct ContainerError {
    std::uint64_t offset = 0;
    std::string reason;
};

// A FourCC's four bytes as text: printable ASCII as it is, other bytes as \xNN.
std::string printableFourCC(const FourCC& id);

}  // namespace vexo
