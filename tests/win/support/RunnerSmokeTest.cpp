// The Windows test binaries run under Wine in a prefix of their own: COM and the filter graph work there,
// and the binary has the bitness it was built for.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/ComPtr.h"

namespace {

TEST(WineRunner, BinaryHasTheBitnessOfItsBuild) {
#if defined(_WIN64)
    EXPECT_EQ(sizeof(void*), 8u);
    BOOL wow64 = TRUE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_FALSE(wow64);
#else
    EXPECT_EQ(sizeof(void*), 4u);
    BOOL wow64 = FALSE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_TRUE(wow64) << "a 32-bit binary runs in the 64-bit prefix's WoW64 part";
#endif
}

TEST(WineRunner, FilterGraphIsCreatedThroughCom) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "each run starts in a fresh prefix";
    {
        vexo::ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(
            CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid()),
            S_OK);
        vexo::ComPtr<IBaseFilter> reader;
        ASSERT_EQ(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reader.putVoid()),
                  S_OK);
        EXPECT_EQ(graph->AddFilter(reader.get(), L"Reader"), S_OK);
    }
    CoUninitialize();
}

// Registered twice, so that a second run would see what the first left behind in a shared prefix.
TEST(WineRunner, EachRunHasAPrefixOfItsOwn) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\VexoRunnerProbe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY)) << "a registry key left by another run";

    HANDLE file = CreateFileA("C:\\windows\\vexo-runner-probe.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << "a file left by another run";
    CloseHandle(file);
}

TEST(WineRunner, NoDisplayWithoutAsking) {
    char buffer[64];
    EXPECT_EQ(GetEnvironmentVariableA("DISPLAY", buffer, sizeof buffer), 0u);
}

// Without it a Wine process now and then cannot map the page Windows keeps at 0x7ffe0000 and never starts
// (scripts/wine-run.sh says why). The personality is that of the Wine process itself, as Linux shows it.
TEST(WineRunner, WineRunsWithAddressRandomizationOff) {
    HANDLE file =
        CreateFileA("Z:\\proc\\self\\personality", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    char text[32] = {};
    DWORD got = 0;
    const BOOL read = ReadFile(file, text, sizeof text - 1, &got, nullptr);
    CloseHandle(file);
    ASSERT_TRUE(read);
    constexpr unsigned long kAddrNoRandomize = 0x0040000;
    EXPECT_NE(std::strtoul(text, nullptr, 16) & kAddrNoRandomize, 0ul) << "personality " << text;
}

}  // namespace
