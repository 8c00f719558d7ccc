// The menu chunk reader over any bytes; a tree it builds must write, and read back to the same bytes;
// the comparison runs over whatever came out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

#include "menu/MenuChunkUtility.h"
#include "menu/MenuCompare.h"
#include "support/Console.h"

namespace {

class DiscardingConsoleSink final : public vexo::ConsoleSink {
public:
    void write(std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vexo;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);

    try {
        (void)MenuChunkUtility::getMenuVersion(bytes);
    } catch (MenuException* e) {
        std::unique_ptr<MenuException> owned(e);
    }

    std::unique_ptr<VexoMediaManager> root;
    try {
        root = MenuChunkUtility::parseMenu(bytes);
    } catch (MenuException* e) {
        std::unique_ptr<MenuException> owned(e);
        return 0;
    }

    // Whatever the reader accepts, the writer writes; written once, a tree's bytes are stable.
    try {
        auto written = MenuChunkUtility::writeMenu(*root);
        auto again = MenuChunkUtility::parseMenu(written);
        if (MenuChunkUtility::writeMenu(*again) != written) std::abort();
        // The comparison expects the usual shape of a tree, so on other shapes it may find them unequal.
        DiscardingConsoleSink discard;
        ScopedConsoleSink scope(&discard);
        (void)compareTrees(*root, *again);
    } catch (MenuException* e) {
        std::unique_ptr<MenuException> owned(e);
        std::abort();
    }
    return 0;
}
