// Media times as hours, minutes, seconds and milliseconds, for the seeking messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vexo {

// " HH:MM:SS:mmm " (the hours widen past 99); a negative time gets a minus sign before its hours.
std::string formatTime(std::int64_t time100ns);
// Writes formatTime's text to out; returns what the write returns (the character count, or negative).
int printTime(std::FILE* out, std::int64_t time100ns);

}  // namespace vexo
