// What the authoring side throws when an input (a plain AVI, a PNG, a description's media) cannot be
// used: the message says which input and why. Only the tool turns it into an exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace vexo {

class AuthoringError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vexo
