// What the media library throws when a codec or the muxer refuses: the step and libav's own reason.
#pragma once

#include <stdexcept>
#include <string>

namespace vexo {

class MediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vexo
