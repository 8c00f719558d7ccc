#include "container/Trace.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/WriteGate.h"

namespace vexo {
namespace {

TEST(Trace, MessagesAreFormattedOnlyForAnInstalledSink) {
    CapturingTraceSink sink;
    trace("before %d\n", 1);
    {
        ScopedTraceSink scope(&sink);
        trace("Index Type(%d) chunks(%d)\n", 1, 6);
    }
    trace("after %d\n", 2);
    EXPECT_EQ(sink.messages(), std::vector<std::string>{"Index Type(1) chunks(6)\n"});
}

// A sink whose write waits at the gate, then touches its own state.
class HeldSink final : public TraceSink {
public:
    explicit HeldSink(test::WriteGate& gate) : gate_(gate) {}
    void write(const char* format, std::va_list) override {
        gate_.hold();
        last_ = format;
    }

private:
    test::WriteGate& gate_;
    std::string last_;
};

// The old sink may be destroyed as soon as installing returns, so a message still inside it must end first.
TEST(Trace, InstallingWaitsForAMessageInTheOldSink) {
    test::WriteGate gate;
    auto held = std::make_unique<HeldSink>(gate);
    TraceSink* previous = installTraceSink(held.get());
    EXPECT_FALSE(gate.swapEndsWhileWriteHeld([] { trace("SyncRead() failed\n"); },
                                             [&] {
                                                 installTraceSink(previous);
                                                 held.reset();
                                             }));
}

}  // namespace
}  // namespace vexo
