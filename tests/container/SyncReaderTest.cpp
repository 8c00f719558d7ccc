// How much of a read the parsers and the demultiplexer may use, whatever the reader answered.
#include "container/SyncReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexo {
namespace {

// A reader that answers with a given result and fills nothing.
class AnsweringReader final : public SyncReader {
public:
    explicit AnsweringReader(HResult answer) : answer_(answer) {}
    HResult syncRead(std::uint64_t, std::span<std::byte>) override { return answer_; }
    HResult length(std::uint64_t& total) override {
        total = 100;
        return kS_OK;
    }

private:
    HResult answer_;
};

TEST(ReadAt, UsableBytesFollowTheAnswerAndTheKnownLength) {
    struct Case {
        const char* what;
        HResult answer;
        std::uint64_t position;
        std::size_t size;
        std::size_t usable;
    };
    const Case cases[] = {
        {"whole read", kS_OK, 10, 20, 20},
        {"short at the end of the file", kS_FALSE, 90, 20, 10},
        {"past the end", kS_FALSE, 120, 20, 0},
        // The file had these bytes when its length was taken: it has changed under the reader.
        {"short inside the known length", kS_FALSE, 10, 20, 0},
        {"short up to the known end exactly", kS_FALSE, 80, 20, 0},
        {"error", kE_FAIL, 10, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnsweringReader reader(c.answer);
        std::vector<std::byte> buffer(c.size);
        const ReadOutcome outcome = readAt(reader, 100, c.position, buffer);
        EXPECT_EQ(c.answer, outcome.result);
        EXPECT_EQ(c.usable, outcome.bytes);
    }
}

TEST(ReadAt, MemoryReaderShortReadKeepsTheBytesBeforeTheEnd) {
    const std::vector<std::byte> file(100, std::byte{0x5a});
    MemoryReader reader(file);
    std::vector<std::byte> buffer(30);
    const ReadOutcome outcome = readAt(reader, file.size(), 80, buffer);
    EXPECT_EQ(kS_FALSE, outcome.result);
    EXPECT_EQ(20u, outcome.bytes);
    EXPECT_EQ(std::byte{0x5a}, buffer[19]);
}

}  // namespace
}  // namespace vexo
