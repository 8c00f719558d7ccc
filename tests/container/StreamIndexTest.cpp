/*
 * Feeds hand-made index data to StreamIndex and checks which entries each stream keeps and in what
 * order. The indexData helper gives each entry an offset and a length derived from its place in
 * the list, so a list of kept offsets tells exactly which entries were chosen. The cases cover
 * selection by id form and chunk type, key searches, subtitle frame numbers, and the agreement of
 * buildAll with separate builds.
 */
#include "container/StreamIndex.h"

#include <gtest/gtest.h>

#include "container/Records.h"
#include "container/Trace.h"
#include "support/ByteWriter.h"

namespace vexo {
namespace {

struct E {
    const char* id;
    // Any flag other than 0 counts as a key, so entries are keys unless a test says otherwise.
    std::uint32_t flags = 16;
};

// Entries with offsets 100 * n and lengths n + 1, so that each kept entry says where it came from.
std::vector<std::byte> indexData(std::initializer_list<E> entries) {
    ByteWriter w;
    std::uint32_t n = 0;
    for (const E& e : entries) {
        // The third entry, n = 2, gets offset 200 and length 3.
        writeRecord(w, IndexEntry{FourCC::fromBytes(std::as_bytes(std::span(e.id, 4))), e.flags, 100 * n, n + 1});
        ++n;
    }
    return w.take();
}

std::vector<std::uint32_t> offsetsOf(const StreamIndex& index) {
    return {index.offsets().begin(), index.offsets().end()};
}

TEST(StreamIndex, EveryCompleteEntryCountsTheLastOneIncluded) {
    const auto one = indexData({{"00dc"}});
    EXPECT_EQ(StreamIndex::build(one, 0, StreamKind::Video).entryCount(), 1u);

    const auto data = indexData({{"00dc"}, {"01wb"}, {"00dc"}});
    EXPECT_EQ(offsetsOf(StreamIndex::build(data, 0, StreamKind::Video)), (std::vector<std::uint32_t>{0, 200}));
    EXPECT_EQ(offsetsOf(StreamIndex::build(data, 1, StreamKind::Audio)), (std::vector<std::uint32_t>{100}));

    // Bytes after the last complete entry are not an entry.
    auto ragged = data;
    // 47 bytes hold two whole entries of 16, and the third is lost for want of one byte. Of the
    // two, only the first belongs to stream 0.
    ragged.resize(ragged.size() - 1);
    EXPECT_EQ(StreamIndex::build(ragged, 0, StreamKind::Video).entryCount(), 1u);
}

TEST(StreamIndex, KeepsOffsetsLengthsAndFlagsOfItsStream) {
    const auto data = indexData({{"00dc", 16}, {"01wb", 0}, {"00dc", 0}, {"01wb", 1}});
    const StreamIndex audio = StreamIndex::build(data, 1, StreamKind::Audio);
    ASSERT_EQ(audio.entryCount(), 2u);
    EXPECT_EQ(audio.kind(), StreamKind::Audio);
    EXPECT_EQ(audio.offset(0), 100u);
    EXPECT_EQ(audio.length(1), 4u);
    EXPECT_FALSE(audio.isKey(0));
    EXPECT_TRUE(audio.isKey(1));  // a list marker's flag counts as a key
    EXPECT_EQ(audio.keyCount(), 1u);
    EXPECT_EQ(audio.offset(2), std::nullopt);
    EXPECT_EQ(audio.length(2), std::nullopt);
}

TEST(StreamIndex, VideoKeepsOnlyCompressedChunks) {
    // All three ids carry stream number 0, so the number alone would keep them all. The type "db"
    // rules out the first two, and the reversed "dc00" at offset 200 remains.
    const auto data = indexData({{"00db"}, {"00db"}, {"dc00"}});
    EXPECT_EQ(offsetsOf(StreamIndex::build(data, 0, StreamKind::Video)), (std::vector<std::uint32_t>{200}));
}

TEST(StreamIndex, ReversedIdsJoinTheirStream) {
    const auto data = indexData({{"dc00"}, {"00dc"}, {"wb01"}, {"01wb"}, {"dc00"}});
    const StreamIndex video = StreamIndex::build(data, 0, StreamKind::Video);
    // Both forms end up in one list in file order, not grouped by form.
    EXPECT_EQ(offsetsOf(video), (std::vector<std::uint32_t>{0, 100, 400}));
    EXPECT_TRUE(video.reversedForm());
    EXPECT_EQ(offsetsOf(StreamIndex::build(data, 1, StreamKind::Audio)), (std::vector<std::uint32_t>{200, 300}));
}

TEST(StreamIndex, UnknownTypesKeepTheFormOfTheEntryBefore) {
    // "ix01" has no known type: after a reversed entry its number is read from its last two characters.
    const auto afterReversed = indexData({{"wb01"}, {"ix01"}});
    EXPECT_EQ(StreamIndex::build(afterReversed, 1, StreamKind::Audio).entryCount(), 2u);
    // Before any known type the normal form holds: "01ix" belongs to stream 1.
    const auto first = indexData({{"01ix"}, {"01wb"}});
    EXPECT_EQ(StreamIndex::build(first, 1, StreamKind::Audio).entryCount(), 2u);
    EXPECT_FALSE(StreamIndex::build(first, 1, StreamKind::Audio).reversedForm());
}

TEST(StreamIndex, SubtitleEntriesCarryThePrecedingVideoFrame) {
    // Only video entries are counted. Two come before the first subtitle, so it belongs to frame
    // 1, counted from zero; three come before the second, giving frame 2. The audio entry changes
    // nothing.
    const auto data = indexData({{"00dc"}, {"01wb"}, {"00dc"}, {"02sb"}, {"00dc"}, {"02sb"}, {"00dc"}});
    const StreamIndex subs = StreamIndex::build(data, 2, StreamKind::Subtitle);
    ASSERT_EQ(subs.entryCount(), 2u);
    EXPECT_EQ(std::vector<std::uint32_t>(subs.frameNumbers().begin(), subs.frameNumbers().end()),
              (std::vector<std::uint32_t>{1, 2}));
    // A subtitle entry at the very end has no next entry to look at.
    const auto last = indexData({{"00dc"}, {"01sb"}});
    EXPECT_EQ(StreamIndex::build(last, 1, StreamKind::Subtitle).frameNumbers()[0], 0u);
}

TEST(StreamIndex, KeySearches) {
    // The keys are entries 0 and 3 of six.
    const auto data = indexData({{"00dc", 16}, {"00dc", 0}, {"00dc", 0}, {"00dc", 16}, {"00dc", 0}, {"00dc", 0}});
    const StreamIndex index = StreamIndex::build(data, 0, StreamKind::Video);
    EXPECT_EQ(index.previousKey(0), 0u);
    EXPECT_EQ(index.previousKey(2), 0u);
    EXPECT_EQ(index.previousKey(3), 3u);
    EXPECT_EQ(index.previousKey(5), 3u);
    // A position past the end is searched from the last entry.
    EXPECT_EQ(index.previousKey(99), 3u);
    EXPECT_EQ(index.nextKey(0), 0u);
    EXPECT_EQ(index.nextKey(1), 3u);
    // With no key left, the forward search answers with the entry count, 6, so callers must
    // compare the result with the count before using it as an entry.
    EXPECT_EQ(index.nextKey(4), 6u);
    // An empty index gives the position back unchanged going forward and 0 going backward.
    EXPECT_EQ(StreamIndex().nextKey(4), 4u);
    EXPECT_EQ(StreamIndex().previousKey(4), 0u);
    // Entry 0's own flag is not looked at by the backward search.
    const auto unkeyed = indexData({{"00dc", 0}, {"00dc", 0}});
    // A result of 0 is therefore no promise that entry 0 is a key; callers who need to know must
    // ask isKey(0).
    EXPECT_EQ(StreamIndex::build(unkeyed, 0, StreamKind::Video).previousKey(1), 0u);
}

TEST(StreamIndex, BuildAllMatchesOneBuildPerStream) {
    // Mixes both id forms, two audio streams and an id that fits no stream, because buildAll has
    // to sort all of them into their streams at once.
    const auto data = indexData({{"00dc"}, {"01wb", 0}, {"dc00"}, {"03sb"}, {"02wb"}, {"xx99"}, {"00dc", 0}, {"03sb"}});
    const StreamKind kinds[] = {StreamKind::Video, StreamKind::Audio, StreamKind::Audio, StreamKind::Subtitle};
    CapturingTraceSink sink;
    ScopedTraceSink scoped(&sink);
    const auto all = StreamIndex::buildAll(data, kinds);
    ASSERT_EQ(all.size(), 4u);
    for (std::uint32_t s = 0; s < 4; ++s) {
        const StreamIndex one = StreamIndex::build(data, s, kinds[s]);
        EXPECT_EQ(offsetsOf(all[s]), offsetsOf(one)) << s;
        EXPECT_EQ(std::vector<std::uint32_t>(all[s].frameNumbers().begin(), all[s].frameNumbers().end()),
                  std::vector<std::uint32_t>(one.frameNumbers().begin(), one.frameNumbers().end()));
        EXPECT_EQ(all[s].kind(), kinds[s]);
    }
    // The separate builds run while the same sink is installed, so only the first message is
    // certain to come from buildAll. It reports stream 0 with its three entries "00dc", "dc00" and
    // "00dc".
    EXPECT_EQ(sink.messages().front(), "Index Type(1) chunks(3)\n");
}

TEST(StreamIndex, StreamsOfKindNoneGetNoEntries) {
    // Both entries carry the number of stream 0, so only the kind keeps them out.
    const auto data = indexData({{"00dc"}, {"00wb"}});
    EXPECT_EQ(StreamIndex::build(data, 0, StreamKind::None).entryCount(), 0u);
}

}  // namespace
}  // namespace vexo
