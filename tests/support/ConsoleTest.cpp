#include "support/Console.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/WriteGate.h"

namespace vexo {
namespace {

TEST(Console, NarrowAndWideTextShareOnePath) {
    CapturingConsoleSink sink;
    ScopedConsoleSink scope(&sink);
    consoleWrite("a ");
    consoleWrite(u"\u00e9\n");
    EXPECT_EQ(sink.text(), "a \xC3\xA9\n");
}

// A sink whose write waits at the gate, then touches its own state.
class HeldSink final : public ConsoleSink {
public:
    explicit HeldSink(test::WriteGate& gate) : gate_(gate) {}
    void write(std::string_view utf8) override {
        gate_.hold();
        text_.append(utf8);
    }

private:
    test::WriteGate& gate_;
    std::string text_;
};

// The old sink may be destroyed as soon as installing returns, so a write still inside it must end first.
TEST(Console, InstallingWaitsForAWriteThroughTheOldSink) {
    test::WriteGate gate;
    auto held = std::make_unique<HeldSink>(gate);
    ConsoleSink* previous = installConsoleSink(held.get());
    EXPECT_FALSE(gate.swapEndsWhileWriteHeld([] { consoleWrite("line\n"); },
                                             [&] {
                                                 installConsoleSink(previous);
                                                 held.reset();
                                             }));
}

}  // namespace
}  // namespace vexo
