// The subtitle decoder filter: its types, its buffer decision and its output, alone and in Wine's filter
// graph between a push source and a recording renderer.
#include "SubtitleFixture.h"

#include "PushSource.h"
#include "RecordingRenderer.h"
#include "TestTypes.h"
#include "demux/GraphUtility.h"
#include "support/ComPtr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vexo::test {
namespace {

using doubles::CPushSource;
using doubles::CRecordingRenderer;
using doubles::PushSourceOptions;
using doubles::RecordedEvent;
using doubles::ScriptItem;
using doubles::VideoType;

// Output buffers are filled with this byte before a decode, so a byte the decoder never wrote can
// be told from one it set to zero. A decoder that wrote this same value would go unnoticed.
constexpr std::byte kUntouched{0xEE};

// COM is started and ended around each test, because the tests create allocators and filter graphs
// through CoCreateInstance. SUCCEEDED also lets S_FALSE pass, the answer when the thread already
// has COM; that call too must be matched by a CoUninitialize.
class ComTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// Adds nothing to ComTest; it gives the tests that use the decoder without a graph a suite of
// their own.
class SubtitleDecoderFilter : public ComTest {};

// A decoder held through its IBaseFilter, with its class for direct calls.
struct Decoder {
    ComPtr<IBaseFilter> filter;
    // A plain pointer that holds no reference. It is good only as long as the filter member keeps
    // the object alive.
    CVexoSubtitleDecoder* object = nullptr;

    // Any failure gives back a Decoder with both members empty, so callers must check filter
    // before they use object.
    static Decoder Make() {
        Decoder d;
        HRESULT hr = S_OK;
        CUnknown* unknown = CVexoSubtitleDecoder::CreateInstance(nullptr, &hr);
        if (!unknown || FAILED(hr)) return d;
        // The class has two sets of IUnknown methods. INonDelegatingUnknown has the same method
        // layout as IUnknown, so the cast lets the smart pointer reach the object's own
        // QueryInterface and Release, as a class factory does. This pointer lasts only until Make
        // returns; from then on the reference in d.filter counts.
        const ComPtr<IUnknown> own(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(unknown)));
        if (FAILED(own.as(d.filter))) return d;
        // Set last, after the query for IBaseFilter has worked, so object is non-null only
        // together with filter. The static_cast goes from the base to the derived class and
        // adjusts the address where that is needed.
        d.object = static_cast<CVexoSubtitleDecoder*>(unknown);
        return d;
    }
};

// Fills in the major type and the subtype and attaches no format block. The checks that are
// expected to accept such a type therefore have to decide without one.
CMediaType TypeOf(const GUID& major, const GUID& subtype) {
    CMediaType mt(&major);
    mt.SetSubtype(&subtype);
    return mt;
}

// --- Creation and types -------------------------------------------------------------------------------

TEST_F(SubtitleDecoderFilter, CreationGivesTheFilterWithItsClassAndTwoPins) {
    // Without a place for the HRESULT the creation gives no object at all, rather than one whose
    // result is lost.
    EXPECT_EQ(nullptr, CVexoSubtitleDecoder::CreateInstance(nullptr, nullptr));

    Decoder d = Decoder::Make();
    ASSERT_TRUE(d.filter);
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(S_OK, d.filter->GetClassID(&clsid));
    EXPECT_EQ(CLSID_VexoSubtitleDecoder, clsid);
    EXPECT_EQ(2, d.object->GetPinCount());
    // Each variable starts as the opposite of what is expected, so a QueryDirection that wrote
    // nothing would fail the test.
    PIN_DIRECTION in = PINDIR_OUTPUT, out = PINDIR_INPUT;
    ASSERT_NE(nullptr, d.object->GetPin(0));
    ASSERT_NE(nullptr, d.object->GetPin(1));
    d.object->GetPin(0)->QueryDirection(&in);
    d.object->GetPin(1)->QueryDirection(&out);
    EXPECT_EQ(PINDIR_INPUT, in);
    EXPECT_EQ(PINDIR_OUTPUT, out);
}

TEST_F(SubtitleDecoderFilter, TypeChecksAcceptTheCodedFormInAndTheDecodedFormOut) {
    Decoder d = Decoder::Make();
    ASSERT_TRUE(d.filter);
    // The subtypes are matched as all capitals or all small letters, not regardless of case: this
    // mixed spelling is refused on both sides.
    const GUID mixedCase = fourccSubtype(FourCC("VqRE"));
    struct Case {
        const char* name;
        CMediaType type;
        HRESULT asInput;
        HRESULT asOutput;  // behind an accepted input
    };
    // Read each row twice: asInput is the answer for the type on the input pin, asOutput the
    // answer for it on the output pin behind goodInput. No row is accepted on both sides, and the
    // audio rows show that a right subtype does not make up for a wrong major type.
    const Case cases[] = {
        {"VQRE", TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_VQRE), S_OK, S_FALSE},
        {"vqre", TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_vqre), S_OK, S_FALSE},
        {"VQSB", TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_VQSB), S_FALSE, S_OK},
        {"vqsb", TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_vqsb), S_FALSE, S_OK},
        {"mixed case", TypeOf(MEDIATYPE_Video, mixedCase), S_FALSE, S_FALSE},
        {"audio VQRE", TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_VQRE), S_FALSE, S_FALSE},
        {"audio VQSB", TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_VQSB), S_FALSE, S_FALSE},
    };
    // The good input is in small letters and the good output in capitals, so the accepted pairs
    // also show that the two pins need not agree on the case.
    const CMediaType goodInput = TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_vqre);
    const CMediaType badInput = TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_VQSB);
    const CMediaType goodOutput = TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_VQSB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.asInput, d.object->CheckInputType(&c.type));
        EXPECT_EQ(c.asOutput, d.object->CheckTransform(&goodInput, &c.type));
        // The output is never accepted behind an input that is not.
        EXPECT_EQ(S_FALSE, d.object->CheckTransform(&badInput, &c.type));
        // Here the row's type stands on the input side with a good output behind it. The pair must
        // pass exactly when CheckInputType passes: S_OK for "VQRE", S_FALSE for "vqsb".
        EXPECT_EQ(c.asInput == S_OK ? S_OK : S_FALSE, d.object->CheckTransform(&c.type, &goodOutput));
    }
}

TEST_F(SubtitleDecoderFilter, OfferedTypeIsTheDecodedFormatAtPositionZeroOnly) {
    Decoder d = Decoder::Make();
    ASSERT_TRUE(d.filter);
    // A negative position is answered like position 0 and is not an error. Only positions past the
    // single offered type, such as 1 below, end the list.
    for (int position : {0, -1}) {
        SCOPED_TRACE(position);
        CMediaType mt;
        ASSERT_EQ(S_OK, d.object->GetMediaType(position, &mt));
        EXPECT_EQ(MEDIATYPE_Video, *mt.Type());
        EXPECT_EQ(MEDIASUBTYPE_VQSB, *mt.Subtype());
        EXPECT_EQ(FORMAT_VideoInfo, *mt.FormatType());
        EXPECT_TRUE(mt.IsFixedSize());
        // 720 x 480 pixels at 4 bits each are 345600 / 2 = 172800 bytes. The same number must
        // stand in biSizeImage.
        EXPECT_EQ(172800u, mt.GetSampleSize());
        EXPECT_FALSE(mt.IsTemporalCompressed());
        // An ASSERT, because the memcmp below reads sizeof(VIDEOINFOHEADER) bytes from the format
        // block: 48 bytes of rectangles, rates and frame time, and 40 of bitmap header.
        ASSERT_EQ(88u, mt.FormatLength());
        // Starts as zeros and is compared as a whole, so the fields not set here, such as the
        // rectangles, the bit rate and the frame time, must be zero in the offered type too.
        VIDEOINFOHEADER expected = {};
        expected.bmiHeader.biSize = 40;
        expected.bmiHeader.biWidth = 720;
        expected.bmiHeader.biHeight = 480;
        expected.bmiHeader.biPlanes = 1;
        expected.bmiHeader.biBitCount = 4;
        expected.bmiHeader.biCompression = FourCC("VQSB").toU32LE();
        expected.bmiHeader.biSizeImage = 172800;
        EXPECT_EQ(0, std::memcmp(&expected, mt.Format(), sizeof(expected)));
    }

    // Filled with an audio type beforehand, so that the checks after the call show that a position
    // past the end leaves the caller's type alone. The code returned there has its failure bit
    // clear, so SUCCEEDED would not tell it from an offered type.
    CMediaType untouched = TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    EXPECT_EQ(HRESULT{0x40103}, d.object->GetMediaType(1, &untouched));
    EXPECT_EQ(MEDIATYPE_Audio, *untouched.Type());
    EXPECT_EQ(MEDIASUBTYPE_PCM, *untouched.Subtype());
    EXPECT_EQ(0u, untouched.FormatLength());
}

TEST_F(SubtitleDecoderFilter, SetupDataListsThePinsTypesTheFilterAccepts) {
    Decoder d = Decoder::Make();
    ASSERT_TRUE(d.filter);
    const AMOVIESETUP_FILTER& setup = g_SubtitleDecoderSetup;
    EXPECT_EQ(CLSID_VexoSubtitleDecoder, *setup.clsID);
    EXPECT_STREQ(L"Vexo Subtitle Decoder", setup.strName);
    EXPECT_EQ(DWORD{0x600000}, setup.dwMerit);
    ASSERT_EQ(2u, setup.nPins);
    EXPECT_STREQ(L"Input", setup.lpPin[0].strName);
    EXPECT_STREQ(L"Output", setup.lpPin[1].strName);
    EXPECT_FALSE(setup.lpPin[0].bOutput);
    EXPECT_TRUE(setup.lpPin[1].bOutput);
    const CMediaType input = TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_VQRE);
    // Keeps the registered types and the type checks in step: a type listed in the setup data but
    // refused by the filter fails here. Pin 0 is asked through CheckInputType; pin 1 needs an
    // accepted input in front of it and so goes through CheckTransform.
    for (UINT pin = 0; pin < setup.nPins; ++pin) {
        const AMOVIESETUP_PIN& p = setup.lpPin[pin];
        EXPECT_FALSE(p.bRendered || p.bZero || p.bMany);
        ASSERT_EQ(2u, p.nMediaTypes);
        for (UINT t = 0; t < p.nMediaTypes; ++t) {
            const CMediaType type = TypeOf(*p.lpMediaType[t].clsMajorType, *p.lpMediaType[t].clsMinorType);
            EXPECT_EQ(S_OK, pin == 0 ? d.object->CheckInputType(&type) : d.object->CheckTransform(&input, &type));
        }
    }
}

// --- Buffer decision ------------------------------------------------------------------------------------

TEST_F(SubtitleDecoderFilter, BufferDecisionFillsInWhatTheRequestLeavesOpen) {
    Decoder d = Decoder::Make();
    ASSERT_TRUE(d.filter);
    struct Case {
        const char* name;
        ALLOCATOR_PROPERTIES request;  // cBuffers, cbBuffer, cbAlign, cbPrefix
        ALLOCATOR_PROPERTIES asked;
    };
    // A count or size of zero or less is replaced, each independently of the other, by 2 buffers
    // and 460868 bytes. Anything positive is kept, even a size as small as 1000, and alignment and
    // prefix pass through unchanged.
    const Case cases[] = {
        {"nothing requested", {0, 0, 1, 0}, {2, 460868, 1, 0}}, {"negative counts", {-3, -1, 1, 0}, {2, 460868, 1, 0}},
        {"count only", {5, 0, 1, 0}, {5, 460868, 1, 0}},        {"size only", {0, 4096, 1, 0}, {2, 4096, 1, 0}},
        {"everything", {3, 1000, 16, 8}, {3, 1000, 16, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IMemAllocator> allocator;
        // A new allocator for each row, so that no row can pass on the properties the row before
        // left behind.
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                         allocator.putVoid()));
        ALLOCATOR_PROPERTIES request = c.request;
        EXPECT_EQ(S_OK, d.object->DecideBufferSize(allocator.get(), &request));
        // The outcome is read back from the allocator and not from the request, since only the
        // allocator knows what was really set.
        ALLOCATOR_PROPERTIES set = {};
        ASSERT_EQ(S_OK, allocator->GetProperties(&set));
        EXPECT_EQ(c.asked.cBuffers, set.cBuffers);
        EXPECT_EQ(c.asked.cbBuffer, set.cbBuffer);
        EXPECT_EQ(c.asked.cbAlign, set.cbAlign);
        EXPECT_EQ(c.asked.cbPrefix, set.cbPrefix);
    }
}

TEST_F(SubtitleDecoderFilter, BufferDecisionSucceedsWhateverTheAllocatorAnswers) {
    Decoder d = Decoder::Make();
    ASSERT_TRUE(d.filter);
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                     allocator.putVoid()));
    ALLOCATOR_PROPERTIES first = {1, 100, 1, 0}, actual = {};
    ASSERT_EQ(S_OK, allocator->SetProperties(&first, &actual));
    // After the commit SetProperties fails, which is the refusal this test needs. The 100 bytes
    // read back below prove that the refusal took place although DecideBufferSize returned S_OK. A
    // caller therefore learns the real buffer size from the allocator, not from the result.
    ASSERT_EQ(S_OK, allocator->Commit());
    // A committed allocator refuses new properties; the decision stands all the same.
    ALLOCATOR_PROPERTIES request = {0, 0, 1, 0};
    EXPECT_EQ(S_OK, d.object->DecideBufferSize(allocator.get(), &request));
    ASSERT_EQ(S_OK, allocator->GetProperties(&actual));
    EXPECT_EQ(100, actual.cbBuffer);
    allocator->Decommit();
}

// --- The transform over bytes ---------------------------------------------------------------------------

struct Output {
    std::vector<std::byte> bytes;
    SubtitleDecodeOutcome outcome;
};

// The vector's size is the whole room the decoder gets. The outcome given here only fills the
// field until the decode on the next line replaces it.
Output decodeInto(const std::vector<std::byte>& input, std::size_t outputSize) {
    Output o{std::vector<std::byte>(outputSize, kUntouched), SubtitleDecodeOutcome::NothingWritten};
    o.outcome = decodeSubtitleSample(input, o.bytes);
    return o;
}

// Also true when from equals the size, as there is nothing left to check; an output of exactly the
// needed size relies on that.
bool untouchedFrom(const std::vector<std::byte>& bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); ++i)
        if (bytes[i] != kUntouched) return false;
    return true;
}

TEST(SubtitleDecodeSample, WritesTheHeaderAndTheBitmapWhenBothFit) {
    struct Case {
        const char* name;
        SubtitleCase subtitle;
        std::size_t bitmapBytes;
    };
    // Two pixels share a byte, and the rounding up is done once for the whole picture, not for
    // each row. 3 x 3 gives 9 pixels, so 5 bytes, where padded rows would give 3 x 2 = 6. 100 x 20
    // gives 1000 and 720 x 7 gives 2520.
    const Case cases[] = {
        {"100 x 20", subtitleCase("[00:00:01.500-00:00:04.000]", patterned(100, 20, 1)), 1000},
        {"3 x 3", subtitleCase("[00:00:02.000-00:00:03.000]", patterned(3, 3, 2)), 5},
        {"1 x 1", subtitleCase("[00:00:02.000-00:00:03.000]", SubpictureBitmap(1, 1, 3)), 1},
        {"720 x 7", subtitleCase("[01:02:03.004-01:02:03.005]", patterned(720, 7, 3), 0, 0), 2520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::byte> input = withFrameSize(packetOf(c.subtitle), 720, 576);
        const std::size_t needed = kSubtitleOutputHeaderSize + c.bitmapBytes;
        const std::vector<std::byte> expected = expectedOutput(c.subtitle, 720, 576);
        ASSERT_EQ(needed, expected.size());
        // The exact size shows that the last byte still counts as fitting; the 64 spare bytes show
        // that nothing is written behind the bitmap.
        for (std::size_t size : {needed, needed + 64}) {
            const Output o = decodeInto(input, size);
            EXPECT_EQ(SubtitleDecodeOutcome::Decoded, o.outcome);
            EXPECT_EQ(hexOf(expected.data(), needed), hexOf(o.bytes.data(), needed));
            EXPECT_TRUE(untouchedFrom(o.bytes, needed));
        }
    }
}

TEST(SubtitleDecodeSample, StaysInsideItsInputAndOutput) {
    const SubtitleCase wide = subtitleCase("[00:00:01.000-00:00:02.000]", patterned(100, 20, 4));
    const std::vector<std::byte> input = withFrameSize(packetOf(wide), 640, 480);
    const std::vector<std::byte> header = expectedHeader(wide, 640, 480);

    std::vector<std::byte> noWidth = input, noHeight = input;
    // Width is in bytes 27 and 28, height in 29 and 30. Both bytes of a pair are cleared, as one
    // alone could leave a nonzero size.
    noWidth[27] = noWidth[28] = std::byte{0};
    noHeight[29] = noHeight[30] = std::byte{0};
    // Bytes 0..59 of a real packet with a nonzero width: one short of a header and a frame size.
    const std::vector<std::byte> sixty(input.begin(), input.begin() + 60);
    // The largest picture a header can name, in a buffer a fraction of its size.
    std::vector<std::byte> huge = input;
    const std::vector<std::byte> empty;
    // 65535 x 65535 is 4294836225 pixels, more than a signed 32-bit number holds, and about 2 GB
    // of bitmap. The size check has to survive that product and still answer HeaderOnly.
    huge[27] = huge[28] = huge[29] = huge[30] = std::byte{0xFF};

    struct Case {
        const char* name;
        // A reference, not a copy: the check for the huge case below compares addresses. With a
        // copy that comparison would never be true, and the expected header would keep the wrong
        // picture size.
        const std::vector<std::byte>& input;
        std::size_t outputSize;
        SubtitleDecodeOutcome outcome;
        std::size_t headerBytes;  // 0 or 59
    };
    // The bitmap is 1000 bytes here, so 59 + 999 is one too few. A bitmap that does not fit is
    // left out entirely instead of being cut off, while the header is still written. An output of
    // 58 bytes cannot hold even the header and gets nothing.
    const Case cases[] = {
        {"zero width", noWidth, 2000, SubtitleDecodeOutcome::NothingWritten, 0},
        {"zero height", noHeight, 2000, SubtitleDecodeOutcome::NothingWritten, 0},
        {"input of 60 bytes", sixty, 2000, SubtitleDecodeOutcome::NothingWritten, 0},
        {"empty input", empty, 2000, SubtitleDecodeOutcome::NothingWritten, 0},
        {"output shorter than the header", input, 58, SubtitleDecodeOutcome::NothingWritten, 0},
        {"bitmap one byte too long", input, 59 + 999, SubtitleDecodeOutcome::HeaderOnly, 59},
        {"output of the header alone", input, 59, SubtitleDecodeOutcome::HeaderOnly, 59},
        {"65535 x 65535", huge, 460868, SubtitleDecodeOutcome::HeaderOnly, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Output o = decodeInto(c.input, c.outputSize);
        EXPECT_EQ(c.outcome, o.outcome);
        if (c.headerBytes) {
            std::vector<std::byte> want = header;
            // The output header repeats the size the input names even when the bitmap is left out,
            // so the expected bytes are changed in the same way as the input.
            if (&c.input == &huge) want[27] = want[28] = want[29] = want[30] = std::byte{0xFF};
            EXPECT_EQ(hexOf(want.data(), 59), hexOf(o.bytes.data(), 59));
        }
        // With headerBytes 0 this covers the whole buffer; otherwise it covers all that lies
        // behind the header.
        EXPECT_TRUE(untouchedFrom(o.bytes, c.headerBytes));
    }
}

TEST(SubtitleDecodeSample, InputWithoutCodedDataGivesAPictureOfColourZero) {
    // 61 bytes: header and frame size, no coded data; the second field offset points past the end.
    SubtitleCase empty = subtitleCase("[00:00:00.000-00:00:00.500]", SubpictureBitmap(3, 2, 0));
    std::vector<std::byte> packet = packetOf(empty);
    // Cuts off everything behind the packet's header, so the decoder finds no coded data for
    // either field.
    packet.resize(kSubpictureHeaderSize);
    packet[39] = std::byte{0x40};
    const std::vector<std::byte> input = withFrameSize(packet, 720, 480);
    ASSERT_EQ(61u, input.size());
    // The 3 x 2 picture needs 3 bytes. The buffer holds 0xEE beforehand, so the comparison with
    // the expected output shows that these bytes are really written and not merely skipped, and
    // the outcome is Decoded.
    const Output o = decodeInto(input, 100);
    EXPECT_EQ(SubtitleDecodeOutcome::Decoded, o.outcome);
    const std::vector<std::byte> expected = expectedOutput(empty, 720, 480);
    EXPECT_EQ(hexOf(expected.data(), expected.size()), hexOf(o.bytes.data(), expected.size()));
    EXPECT_TRUE(untouchedFrom(o.bytes, expected.size()));
}

// --- In Wine's filter graph -----------------------------------------------------------------------------

class SubtitleDecoderGraph : public ComTest {
protected:
    // Makes the graph and adds the three filters but connects nothing, so that a test can set
    // allocator requirements or try a connection first. A failed ASSERT in here ends only this
    // helper, not the test that called it.
    void Build(std::vector<CMediaType> sourceTypes = {VideoType(MEDIASUBTYPE_VQRE)}) {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         graph.putVoid()));
        ASSERT_EQ(S_OK, graph.as(control));
        PushSourceOptions options;
        options.types = std::move(sourceTypes);
        options.bufferSize = 65536;
        sourceFilter = CPushSource::Create(std::move(options), &source);
        decoder = Decoder::Make();
        rendererFilter = CRecordingRenderer::Create({}, &renderer);
        ASSERT_TRUE(sourceFilter && decoder.filter && rendererFilter);
        ASSERT_EQ(S_OK, graph->AddFilter(sourceFilter.get(), L"source"));
        ASSERT_EQ(S_OK, graph->AddFilter(decoder.filter.get(), L"decoder"));
        ASSERT_EQ(S_OK, graph->AddFilter(rendererFilter.get(), L"subtitle"));
    }
    // ConnectDirect joins just these two pins and never puts another filter between them, so a
    // refusal by the decoder cannot be hidden by a converter. The result is returned because some
    // tests expect a failure.
    HRESULT ConnectInput() {
        return graph->ConnectDirect(pinByDirection(sourceFilter.get(), PINDIR_OUTPUT).get(),
                                    pinByDirection(decoder.filter.get(), PINDIR_INPUT).get(), nullptr);
    }
    // With a null type the pins settle on one themselves; with a given type the connection is
    // tried with that type.
    HRESULT ConnectOutput(const AM_MEDIA_TYPE* mt = nullptr) {
        return graph->ConnectDirect(pinByDirection(decoder.filter.get(), PINDIR_OUTPUT).get(),
                                    pinByDirection(rendererFilter.get(), PINDIR_INPUT).get(), mt);
    }
    void Connect() {
        // The input has to come first: until it is connected the decoder has no output type to
        // offer.
        ASSERT_EQ(S_OK, ConnectInput());
        ASSERT_EQ(S_OK, ConnectOutput());
    }
    // Reads the properties from the allocator the renderer's pin was given, so they are those in
    // force after the negotiation. All fields are zero if there is no allocator.
    ALLOCATOR_PROPERTIES OutputAllocator() {
        ALLOCATOR_PROPERTIES props = {};
        ComPtr<IMemAllocator> allocator = renderer->InputPin()->Allocator();
        if (allocator) allocator->GetProperties(&props);
        return props;
    }
    // Runs the graph and plays the samples with the end of stream behind them.
    void Play(const std::vector<std::vector<std::byte>>& inputs) {
        // The graph must run before the samples are sent; a stopped filter does not take them.
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        std::vector<ScriptItem> script;
        REFERENCE_TIME t = 0;
        LONGLONG entry = 0;
        for (const auto& input : inputs) {
            std::vector<BYTE> bytes(input.size());
            std::memcpy(bytes.data(), input.data(), input.size());
            // Times are in units of 100 ns, so each sample lasts one second and starts where the
            // last one ended. The third input gets 20000000 to 30000000 and media times 2 to 3;
            // only the first is marked as a discontinuity.
            ScriptItem item = ScriptItem::Sample(std::move(bytes), t, t + 10000000);
            item.mediaStart = entry;
            item.mediaStop = entry + 1;
            item.discontinuity = entry == 0;
            script.push_back(std::move(item));
            t += 10000000;
            ++entry;
        }
        script.push_back(ScriptItem::EndOfStream());
        for (HRESULT hr : source->Play(script)) EXPECT_EQ(S_OK, hr);
    }
    // Streaming stops before anything is released, and all COM pointers are dropped before
    // ComTest::TearDown ends COM, since a Release after that could run without it. Tests also call
    // this themselves between rows, and one test empties the members first, so it must cope with
    // null pointers.
    void TearDown() override {
        if (control) control->Stop();
        control.reset();
        graph.reset();
        sourceFilter.reset();
        decoder = {};
        rendererFilter.reset();
        ComTest::TearDown();
    }

    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IBaseFilter> sourceFilter, rendererFilter;
    Decoder decoder;
    // Like Decoder::object, source and renderer hold no reference. They are usable only while
    // sourceFilter and rendererFilter hold the objects, and the next Build overwrites them.
    CPushSource* source = nullptr;
    CRecordingRenderer* renderer = nullptr;
};

TEST_F(SubtitleDecoderGraph, InputConnectsOnlyWithTheCodedForm) {
    struct Case {
        const char* name;
        GUID subtype;
        bool connects;
    };
    const Case cases[] = {
        {"VQRE", MEDIASUBTYPE_VQRE, true},
        {"vqre", MEDIASUBTYPE_vqre, true},
        {"VQSB", MEDIASUBTYPE_VQSB, false},
        {"vqsb", MEDIASUBTYPE_vqsb, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build({VideoType(c.subtype)});
        EXPECT_EQ(c.connects, SUCCEEDED(ConnectInput()));
        // The pin's own state is checked beside the result, so a refused connection must not leave
        // the input half connected.
        EXPECT_EQ(c.connects, decoder.object->GetPin(0)->IsConnected() != FALSE);
        // Each row gets a new graph. SetUp must follow, both to start COM again for the next row
        // and to balance the TearDown that the test framework calls at the end.
        TearDown();
        SetUp();
    }
}

TEST_F(SubtitleDecoderGraph, OutputOffersTheDecodedFormatOnceTheInputIsConnected) {
    Build();
    // Nothing to offer before there is an input.
    EXPECT_TRUE(FAILED(ConnectOutput()));
    ASSERT_EQ(S_OK, ConnectInput());
    ASSERT_EQ(S_OK, ConnectOutput());
    CMediaType offered, connected;
    ASSERT_EQ(S_OK, decoder.object->GetMediaType(0, &offered));
    ASSERT_EQ(S_OK, renderer->InputPin()->ConnectionMediaType(&connected));
    // The comparison covers the format block as well as the GUIDs, so the renderer must have
    // received the very format that GetMediaType gives.
    EXPECT_TRUE(offered == connected);
}

TEST_F(SubtitleDecoderGraph, OutputConnectsWithAGivenTypeOnlyWhenItIsTheDecodedForm) {
    struct Case {
        const char* name;
        GUID subtype;
        bool connects;
    };
    const Case cases[] = {
        {"vqsb", MEDIASUBTYPE_vqsb, true},
        {"VQSB", MEDIASUBTYPE_VQSB, true},
        {"VQRE", MEDIASUBTYPE_VQRE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        ASSERT_EQ(S_OK, ConnectInput());
        const CMediaType given = VideoType(c.subtype);
        EXPECT_EQ(c.connects, SUCCEEDED(ConnectOutput(&given)));
        if (c.connects) {
            CMediaType connected;
            ASSERT_EQ(S_OK, renderer->InputPin()->ConnectionMediaType(&connected));
            // The subtype stays as the caller spelled it: a connection with vqsb keeps the small
            // letters although the decoder itself offers VQSB.
            EXPECT_EQ(c.subtype, *connected.Subtype());
        }
        TearDown();
        SetUp();
    }
}

TEST_F(SubtitleDecoderGraph, OutputBuffersFollowWhatDownstreamRequires) {
    struct Case {
        const char* name;
        std::optional<ALLOCATOR_PROPERTIES> requirements;  // none: the renderer answers E_NOTIMPL
        long buffers, size, align;
    };
    // A requirement of zeros counts as no requirement and gives the same buffers as a renderer
    // that states none, with the alignment raised from 0 to 1. The last row shows that count and
    // size are filled in separately.
    const Case cases[] = {
        {"no requirements", std::nullopt, 2, 460868, 1},
        {"0 buffers of 0 bytes", ALLOCATOR_PROPERTIES{0, 0, 0, 0}, 2, 460868, 1},
        {"3 buffers of 1000 bytes", ALLOCATOR_PROPERTIES{3, 1000, 16, 0}, 3, 1000, 16},
        {"1 buffer of any size", ALLOCATOR_PROPERTIES{1, 0, 1, 0}, 1, 460868, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        // Has to come before Connect, because the allocator's properties are settled while the
        // output pin connects.
        if (c.requirements) renderer->SetAllocatorRequirements(*c.requirements);
        Connect();
        const ALLOCATOR_PROPERTIES props = OutputAllocator();
        EXPECT_EQ(c.buffers, props.cBuffers);
        // Only a lower bound, as an allocator may make its buffers larger than asked; count and
        // alignment must match exactly.
        EXPECT_GE(props.cbBuffer, c.size);
        EXPECT_EQ(c.align, props.cbAlign);
        TearDown();
        SetUp();
    }
}

TEST_F(SubtitleDecoderGraph, EncodedPacketsComeOutAsTheirBitmapsBehindTheHeader) {
    Build();
    Connect();
    // The times in the brackets are data inside the packet and differ on purpose from the sample
    // times Play sets: the first text begins at 1.5 seconds, its sample at 0. The odd pictures, 3
    // x 3 and 5 x 1, end in half a byte.
    const std::vector<SubtitleCase> cases = {
        subtitleCase("[00:00:01.500-00:00:04.000]", patterned(100, 20, 5)),
        subtitleCase("[00:00:04.500-00:00:06.000]", patterned(3, 3, 6), 300, 10),
        subtitleCase("[00:00:06.000-00:00:09.000]", patterned(720, 30, 7), 0, 440),
        subtitleCase("[00:00:09.000-00:00:09.001]", SubpictureBitmap(5, 1, 2)),
    };
    std::vector<std::vector<std::byte>> inputs;
    for (const SubtitleCase& c : cases) inputs.push_back(withFrameSize(packetOf(c), 720, 576));
    Play(inputs);

    const std::vector<RecordedEvent> events = renderer->Events();
    // One event for each sample and one for the end of stream. An ASSERT, because the loop below
    // indexes the events.
    ASSERT_EQ(cases.size() + 1, events.size());
    const long bufferSize = OutputAllocator().cbBuffer;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const RecordedEvent& e = events[i];
        ASSERT_EQ(RecordedEvent::Kind::Sample, e.kind);
        // The length stays as the allocator gave it; the header says how much is picture.
        ASSERT_EQ(static_cast<std::size_t>(bufferSize), e.bytes.size());
        const std::vector<std::byte> expected = expectedOutput(cases[i], 720, 576);
        EXPECT_EQ(hexOf(expected.data(), expected.size()),
                  hexOf(reinterpret_cast<const std::byte*>(e.bytes.data()), expected.size()));
        // Times, media times and flags are the input's.
        EXPECT_EQ(REFERENCE_TIME(i * 10000000), e.start.value_or(-1));
        // A missing time becomes -1, which no expected value equals, so a sample delivered without
        // times fails instead of crashing the test.
        EXPECT_EQ(REFERENCE_TIME((i + 1) * 10000000), e.stop.value_or(-1));
        EXPECT_EQ(LONGLONG(i), e.mediaStart.value_or(-1));
        EXPECT_EQ(i == 0, e.discontinuity);
    }
    EXPECT_EQ(RecordedEvent::Kind::EndOfStream, events.back().kind);
}

TEST_F(SubtitleDecoderGraph, SamplesThatCannotBeDecodedLeaveTheBufferAsItWas) {
    Build();
    // One small buffer, so that every sample reuses the bytes of the one before.
    renderer->SetAllocatorRequirements({1, 200, 1, 0});
    Connect();
    // With a second buffer the samples could alternate between the two, and the comparisons with
    // the sample before would mean nothing. The size must be exactly 200 too, as the offsets below
    // are counted from it.
    ASSERT_EQ(1, OutputAllocator().cBuffers);
    ASSERT_EQ(200, OutputAllocator().cbBuffer);

    // 8 x 8 pixels take 32 bytes, 91 with the header, and fit into 200. The 100 x 20 picture would
    // need 1059 and does not.
    const SubtitleCase small = subtitleCase("[00:00:01.000-00:00:02.000]", SubpictureBitmap(8, 8, 3));
    const SubtitleCase big = subtitleCase("[00:00:03.000-00:00:04.000]", patterned(100, 20, 8));
    std::vector<std::byte> zeroWidth = withFrameSize(packetOf(big), 720, 576);
    zeroWidth[27] = zeroWidth[28] = std::byte{0};
    const std::vector<std::byte> full = withFrameSize(packetOf(small), 720, 576);
    const std::vector<std::byte> short60(full.begin(), full.begin() + 60);
    // The order matters: the first sample fills the buffer with known bytes, the second replaces
    // only the header, and the last two must then leave that mixture as it is.
    Play({full, withFrameSize(packetOf(big), 720, 576), short60, zeroWidth});

    const std::vector<RecordedEvent> events = renderer->Events();
    ASSERT_EQ(5u, events.size());
    std::vector<std::vector<std::byte>> out;
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(200u, events[i].bytes.size());
        const auto* data = reinterpret_cast<const std::byte*>(events[i].bytes.data());
        out.emplace_back(data, data + 200);
    }
    const std::vector<std::byte> smallOut = expectedOutput(small, 720, 576);
    EXPECT_EQ(hexOf(smallOut.data(), smallOut.size()), hexOf(out[0].data(), smallOut.size()));
    // Too big for 200 bytes: its header, and behind it what the buffer held.
    const std::vector<std::byte> bigHeader = expectedHeader(big, 720, 576);
    EXPECT_EQ(hexOf(bigHeader.data(), 59), hexOf(out[1].data(), 59));
    // 200 - 59 = 141 bytes behind the header, which still begin with the small picture's bitmap.
    EXPECT_EQ(hexOf(out[0].data() + 59, 141), hexOf(out[1].data() + 59, 141));
    // Nothing at all for a 60-byte input or a zero width; both are still delivered.
    EXPECT_EQ(hexOf(out[1].data(), 200), hexOf(out[2].data(), 200));
    EXPECT_EQ(hexOf(out[1].data(), 200), hexOf(out[3].data(), 200));
    EXPECT_EQ(RecordedEvent::Kind::EndOfStream, events[4].kind);
}

TEST_F(SubtitleDecoderGraph, ReleasingTheGraphDestroysTheDecoderAndItsPins) {
    // The count covers all base class objects alive in the process, so it is compared with its
    // value before the graph was built and not with zero.
    const LONG before = CBaseObject::ObjectsActive();
    Build();
    Connect();
    ComPtr<IEnumPins> pins;  // a reference handed out goes back too
    ASSERT_EQ(S_OK, decoder.filter->EnumPins(pins.put()));
    Play({withFrameSize(packetOf(subtitleCase("[00:00:01.000-00:00:02.000]", patterned(16, 4, 9))), 720, 576)});
    EXPECT_EQ(2u, renderer->Events().size());
    // Shows that the filters are counted at all; without this the equality at the end could hold
    // for no reason.
    EXPECT_GT(CBaseObject::ObjectsActive(), before);
    ASSERT_TRUE(SUCCEEDED(control->Stop()));
    // Every holder has to let go before the count is read: the pin enumerator, the graph, which
    // refers to its filters, and the fixture's own pointers. One forgotten reference keeps an
    // object alive and fails the last check.
    pins.reset();
    control.reset();
    graph.reset();
    sourceFilter.reset();
    rendererFilter.reset();
    decoder = {};
    // The objects behind these two pointers are gone by now, so the pointers are cleared rather
    // than left dangling. The fixture's TearDown does not use them.
    source = nullptr;
    renderer = nullptr;
    EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

}  // namespace
}  // namespace vexo::test
