#include "support/Console.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(Console, NarrowAndWideTextShareOnePath) {
    CapturingConsoleSink sink;
    ScopedConsoleSink scope(&sink);
    consoleWrite("a ");
    consoleWrite(u"\u00e9\n");
    EXPECT_EQ(sink.text(), "a \xC3\xA9\n");
}

}  // namespace
}  // namespace vexo
