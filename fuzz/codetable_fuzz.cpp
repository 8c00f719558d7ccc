// The code table lookups over any stream name.
#include <cstddef>
#include <cstdint>
#include <span>

#include "container/CodeTables.h"

// Passes the raw input, which may be empty, to four name lookups in turn and drops their results,
// so a run fails only by crashing, hanging or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vexo;
    const std::span<const std::byte> name(reinterpret_cast<const std::byte*>(data), size);
    (void)languageName(name);
    (void)audioTypeName(name);
    (void)subtitleTypeName(name);
    (void)contentTypeName(name);
    return 0;
}
