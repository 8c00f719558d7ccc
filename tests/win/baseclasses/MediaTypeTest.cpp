// Media types: deep copies, the audio type of a wave format, bitmap sizes and FourCC subtypes.
#include "platform/baseclasses/CMediaType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Converts wave formats, bitmap headers and four-character codes and compares the results with
// worked values, then checks how whole types copy, compare and match. The audio table drives one
// parameterised test, each row giving a wave format and the format length and extra size expected
// back. The other tests stand alone and build their inputs locally. No state passes from one test
// to another, so they can run in any order.
struct AudioCase {
    const char* name;
    WORD tag;
    WORD cbSize;
    WORD blockAlign;
    ULONG expectedFormatLength;
    WORD expectedCbSize;
};

class AudioMediaTypeTest : public ::testing::TestWithParam<AudioCase> {};

TEST_P(AudioMediaTypeTest, BuildsTheTypeOfTheWaveFormat) {
    const AudioCase& c = GetParam();
    // The block is the 18-byte header plus the declared extra bytes, filled with 0xAB so that
    // surviving extra bytes can be recognised; cbSize 10 gives 28 bytes.
    std::vector<BYTE> block(18 + c.cbSize, 0xAB);
    WAVEFORMATEX wfx = {c.tag, 2, 48000, 16000, c.blockAlign, 0, c.cbSize};
    std::memcpy(block.data(), &wfx, 18);
    CMediaType mt;
    ASSERT_EQ(S_OK, CreateAudioMediaType(reinterpret_cast<const WAVEFORMATEX*>(block.data()), &mt, TRUE));
    EXPECT_EQ(MEDIATYPE_Audio, *mt.Type());
    EXPECT_EQ(FOURCCMap(c.tag), *mt.Subtype());
    EXPECT_EQ(FORMAT_WaveFormatEx, *mt.FormatType());
    EXPECT_TRUE(mt.IsFixedSize());
    EXPECT_EQ(c.blockAlign, mt.GetSampleSize());
    EXPECT_FALSE(mt.IsTemporalCompressed());
    ASSERT_EQ(c.expectedFormatLength, mt.FormatLength());
    EXPECT_EQ(c.expectedCbSize, reinterpret_cast<const WAVEFORMATEX*>(mt.Format())->cbSize);
    // Only rows that keep extra bytes get here: at length 28 the last one is at index 27, and it
    // must still hold the filler.
    if (c.expectedFormatLength > 18) {
        EXPECT_EQ(0xAB, mt.Format()[c.expectedFormatLength - 1]);
    }
}

// PCM loses its 10 extra bytes and has cbSize rewritten to 0. The extensible row has only 4 extra
// bytes, too few for a SubFormat, so the subtype comes from the tag and 18 + 4 = 22 bytes are
// kept.
INSTANTIATE_TEST_SUITE_P(WaveFormats, AudioMediaTypeTest,
                         ::testing::Values(AudioCase{"Mp3", 0x0055, 0, 1, 18, 0},
                                           AudioCase{"PcmDropsItsExtraBytes", WAVE_FORMAT_PCM, 10, 4, 18, 0},
                                           AudioCase{"OtherTagKeepsThem", 0x0161, 10, 2, 28, 10},
                                           AudioCase{"ShortExtensibleUsesTheTag", WAVE_FORMAT_EXTENSIBLE, 4, 4, 22, 4}),
                         [](const auto& info) { return info.param.name; });

TEST(AudioMediaType, ExtensibleFormatTakesItsSubFormat) {
    WAVEFORMATEXTENSIBLE wfx = {};
    // The last field, 22, is what the extensible structure adds to the plain one, 40 - 18, so the
    // SubFormat lies within the declared bytes.
    wfx.Format = {WAVE_FORMAT_EXTENSIBLE, 6, 48000, 576000, 12, 16, 22};
    wfx.SubFormat = FOURCCMap(0x2000);
    CMediaType mt;
    ASSERT_EQ(S_OK, CreateAudioMediaType(&wfx.Format, &mt, TRUE));
    EXPECT_EQ(FOURCCMap(0x2000), *mt.Subtype());
    EXPECT_EQ(40u, mt.FormatLength());
}

TEST(AudioMediaType, BoundedFormatRefusesExtraBytesBeyondTheBlock) {
    WAVEFORMATEX wfx = {0x0055, 2, 48000, 16000, 1, 0, 200};
    CMediaType mt;
    // A cbSize of 200 claims 218 bytes while the caller vouches for 18, so the call has to fail
    // instead of reading on.
    EXPECT_EQ(E_INVALIDARG, CreateAudioMediaType(&wfx, sizeof(wfx), &mt, TRUE));
    wfx.cbSize = 0;
    // With FALSE the call succeeds but leaves the format block out, hence the length of 0.
    EXPECT_EQ(S_OK, CreateAudioMediaType(&wfx, sizeof(wfx), &mt, FALSE));
    EXPECT_EQ(0u, mt.FormatLength());
}

TEST(BitmapSize, RowsArePaddedToFourBytesTimesTheHeight) {
    struct Case {
        LONG width, height;
        WORD bits;
        DWORD size;
    };
    // 720 pixels of 4 bits are 360 bytes, times 480 rows 172800; 3 pixels of 24 bits are 9 bytes,
    // padded to 12, times 2 rows 24. A negative height counts by its magnitude, while a negative
    // width or an overflowing product gives 0.
    for (const Case& c :
         {Case{720, 480, 4, 172800}, Case{640, 480, 4, 153600}, Case{720, 576, 4, 207360}, Case{720, -480, 4, 172800},
          Case{1, 1, 1, 4}, Case{3, 2, 24, 24}, Case{-5, 10, 8, 0}, Case{0x7FFFFFFF, 0x7FFFFFFF, 32, 0}}) {
        BITMAPINFOHEADER h = {};
        h.biSize = sizeof(h);
        h.biWidth = c.width;
        h.biHeight = c.height;
        h.biBitCount = c.bits;
        EXPECT_EQ(c.size, GetBitmapSize(&h)) << c.width << "x" << c.height << "x" << c.bits;
    }
}

TEST(MediaType, CopiesOwnTheirFormatBlock) {
    CMediaType a(&MEDIATYPE_Video);
    a.SetSubtype(&MEDIASUBTYPE_RGB24);
    a.SetFormatType(&FORMAT_VideoInfo);
    const BYTE format[4] = {1, 2, 3, 4};
    ASSERT_TRUE(a.SetFormat(format, sizeof(format)));
    CMediaType b(a);
    CMediaType c;
    c = a;
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == c);
    // Equal contents at different addresses: the write through b below must not show in a.
    EXPECT_NE(a.Format(), b.Format());
    b.Format()[0] = 9;
    EXPECT_TRUE(a != b);
    EXPECT_EQ(1, a.Format()[0]);

    AM_MEDIA_TYPE* handedOut = CreateMediaType(&a);
    ASSERT_TRUE(handedOut);
    // The temporary makes its own copy and frees it, so handedOut still has to be deleted
    // separately.
    EXPECT_TRUE(a == CMediaType(*handedOut));
    DeleteMediaType(handedOut);
}

TEST(MediaType, PartialTypeMatchesOnTheFieldsItSets) {
    CMediaType full(&MEDIATYPE_Video);
    full.SetSubtype(&MEDIASUBTYPE_RGB24);
    full.SetFormatType(&FORMAT_VideoInfo);
    CMediaType majorOnly(&MEDIATYPE_Video);
    CMediaType otherSub(&MEDIATYPE_Video);
    otherSub.SetSubtype(&MEDIASUBTYPE_RGB32);
    EXPECT_TRUE(majorOnly.IsPartiallySpecified());
    EXPECT_FALSE(full.IsPartiallySpecified());
    // majorOnly leaves its subtype and format type unset, and these match anything; otherSub sets
    // a subtype that differs, which is enough to fail.
    EXPECT_TRUE(full.MatchesPartial(&majorOnly));
    EXPECT_FALSE(full.MatchesPartial(&otherSub));
}

TEST(MediaType, FourCCSubtypeFollowsTheStandardRule) {
    // The first character is the lowest byte: V, Q, R, E are 0x56, 0x51, 0x52, 0x45, which read as
    // 0x45525156.
    const GUID expected = {0x45525156, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    EXPECT_EQ(expected, FOURCCMap('V' | 'Q' << 8 | 'R' << 16 | 'E' << 24));
    EXPECT_EQ(MEDIATYPE_Video, FOURCCMap('v' | 'i' << 8 | 'd' << 16 | 's' << 24));
}

}  // namespace
