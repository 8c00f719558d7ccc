// Misbehaving test binaries for the runner's self-tests: each case must be judged a failure.
#include <windows.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

TEST(Probe, Fails) { EXPECT_EQ(1 + 1, 3); }

// Ends the process with status 0 before GoogleTest can print its summary.
TEST(Probe, ExitsEarly) { std::exit(0); }

TEST(Probe, Crashes) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

TEST(Probe, Hangs) { Sleep(INFINITE); }

TEST(Probe, Passes) { SUCCEED(); }

}  // namespace
