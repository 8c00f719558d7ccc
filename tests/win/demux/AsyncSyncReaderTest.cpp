// The demultiplexer's reader serves reads in file order from a span read ahead, one SyncRead of the file
// source for many chunks, with the bytes and results the file source's own SyncRead gives.
#include "demux/AsyncSyncReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace vexo {
namespace {

// A file of `size` bytes (byte i is i * 7 + i / 251) behind IAsyncReader's synchronous calls, counting them.
class FileDouble final : public IAsyncReader {
public:
    explicit FileDouble(std::size_t size) : bytes_(size) {
        for (std::size_t i = 0; i < size; ++i) bytes_[i] = static_cast<BYTE>(i * 7 + i / 251);
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != IID_IAsyncReader) return E_NOINTERFACE;
        *ppv = static_cast<IAsyncReader*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override { return --refs_; }  // on the test's stack
    STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override { return E_NOTIMPL; }
    STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
    // As the platform's: S_FALSE with what there is for a read past the end.
    STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override {
        ++reads;
        if (position < 0 || length < 0) return E_INVALIDARG;
        const auto at = static_cast<std::size_t>(position);
        const std::size_t have = at < bytes_.size() ? std::min<std::size_t>(length, bytes_.size() - at) : 0;
        if (have > 0) std::memcpy(buffer, bytes_.data() + at, have);
        return have == static_cast<std::size_t>(length) ? S_OK : S_FALSE;
    }
    STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override {
        *total = *available = static_cast<LONGLONG>(bytes_.size());
        return S_OK;
    }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }

    [[nodiscard]] std::vector<std::byte> at(std::size_t position, std::size_t length) const {
        const auto* p = reinterpret_cast<const std::byte*>(bytes_.data()) + position;
        return {p, p + length};
    }
    void change() {
        for (BYTE& b : bytes_) b ^= 0xFF;
    }
    int reads = 0;

private:
    std::vector<BYTE> bytes_;
    std::atomic<ULONG> refs_{1};
};

TEST(AsyncSyncReader, ChunksReadInOrderTakeOneReadOfTheFileForMany) {
    FileDouble file(3 * AsyncSyncReader::kSpan + 1000);
    AsyncSyncReader reader;
    reader.Attach(&file);
    // Chunks of 1 to 4 KB with gaps between them, up to the file's end.
    std::uint64_t position = 12;
    int chunks = 0;
    while (true) {
        const std::size_t length = 1000 + (chunks * 977) % 3000;
        if (position + length > 3 * AsyncSyncReader::kSpan + 1000) break;
        std::vector<std::byte> buffer(length);
        ASSERT_EQ(reader.syncRead(position, buffer), kS_OK) << position;
        ASSERT_EQ(buffer, file.at(position, length)) << position;
        position += length + 8;
        ++chunks;
    }
    EXPECT_GT(chunks, 500);
    EXPECT_LE(file.reads, 5) << chunks << " chunks";
    reader.Detach();
}

TEST(AsyncSyncReader, OtherReadsAreTheFileSourcesOwn) {
    const std::size_t size = AsyncSyncReader::kSpan + 5000;
    FileDouble file(size);
    AsyncSyncReader reader;
    reader.Attach(&file);
    struct Case {
        const char* what;
        std::uint64_t position;
        std::size_t length;
        HResult result;
        std::size_t filled;  // the bytes that are the file's
    };
    const Case cases[] = {
        {"larger than the span", 10, AsyncSyncReader::kSpan + 1, kS_OK, AsyncSyncReader::kSpan + 1},
        {"reaching past the end", size - 100, 300, kS_FALSE, 100},
        {"wholly past the end", size + 10, 50, kS_FALSE, 0},
        {"the last bytes", size - 100, 100, kS_OK, 100},
        {"back to the start", 0, 64, kS_OK, 64},
        {"nothing", 40, 0, kS_OK, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::byte> buffer(c.length);
        EXPECT_EQ(reader.syncRead(c.position, buffer), c.result) << c.what;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.filled),
                               file.at(static_cast<std::size_t>(c.position), c.filled).begin()))
            << c.what;
    }
    reader.Detach();
    std::vector<std::byte> buffer(8);
    EXPECT_EQ(reader.syncRead(0, buffer), kE_FAIL);  // no reader
}

TEST(AsyncSyncReader, AReaderAttachedAgainReadsTheFileAsItIsNow) {
    FileDouble file(100000);
    AsyncSyncReader reader;
    reader.Attach(&file);
    std::vector<std::byte> buffer(100);
    ASSERT_EQ(reader.syncRead(1000, buffer), kS_OK);
    reader.Detach();
    file.change();
    reader.Attach(&file);
    ASSERT_EQ(reader.syncRead(1000, buffer), kS_OK);
    EXPECT_EQ(buffer, file.at(1000, 100));
    reader.Detach();
}

TEST(AsyncSyncReader, AViewKeepsItsBytesWhileTheReaderReadsOtherSpans) {
    FileDouble file(4 * AsyncSyncReader::kSpan);
    AsyncSyncReader reader;
    reader.Attach(&file);
    const auto first = reader.view(100, 2000);
    ASSERT_TRUE(first);
    const auto beside = reader.view(5000, 300);
    ASSERT_TRUE(beside);
    EXPECT_EQ(1, file.reads) << "both from one span";
    // Reads far away, and back near the start at another offset, read other spans.
    std::vector<std::byte> buffer(1000);
    for (const std::size_t position : {3 * AsyncSyncReader::kSpan, std::size_t{50}, 2 * AsyncSyncReader::kSpan}) {
        ASSERT_EQ(reader.syncRead(position, buffer), kS_OK);
        EXPECT_EQ(buffer, file.at(static_cast<std::size_t>(position), buffer.size()));
    }
    EXPECT_TRUE(std::equal(first->bytes.begin(), first->bytes.end(), file.at(100, 2000).begin()));
    EXPECT_TRUE(std::equal(beside->bytes.begin(), beside->bytes.end(), file.at(5000, 300).begin()));
    // What the span does not serve has no view.
    EXPECT_FALSE(reader.view(10, AsyncSyncReader::kSpan + 1));
    EXPECT_FALSE(reader.view(4 * AsyncSyncReader::kSpan - 10, 20));
    EXPECT_FALSE(reader.view(10, 0));
    reader.Detach();
    EXPECT_FALSE(reader.view(100, 10));
    // The views outlive the reader's hold on their span.
    EXPECT_TRUE(std::equal(first->bytes.begin(), first->bytes.end(), file.at(100, 2000).begin()));
}

}  // namespace
}  // namespace vexo
