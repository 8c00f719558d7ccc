// vexoplay: plays through a real filter graph and lists what each renderer receives.
//
//   vexoplay.exe [--no-subtitle-decoder] --packets FILE
//   vexoplay.exe --demo-packets FILE
//
// Exit status: 0 played, 1 the input could not be read or played, 2 wrong usage.
#include "DemoPackets.h"
#include "Player.h"

#include "support/Console.h"
#include "support/Utf.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: vexoplay.exe [--no-subtitle-decoder] --packets FILE\n"
    "       vexoplay.exe --demo-packets FILE\n"
    "\n"
    "  --packets FILE           play a packets file (\"VXPK\", then per packet a u32 length and its bytes)\n"
    "                           through the subtitle decoder into a recording renderer\n"
    "  --no-subtitle-decoder    send the packets to the renderer as they are\n"
    "  --demo-packets FILE      write a packets file of three subtitles to try --packets with\n"
    "  --help                   this text\n"
    "\n"
    "Prints one tab-separated line per event the renderer receives:\n"
    "renderer event start stop mstart mstop sync disc preroll typechanged length crc32\n";

// The system's own texts would mix into the listing: they go to the standard error instead.
class StderrConsoleSink final : public vexo::ConsoleSink {
public:
    void write(std::string_view utf8) override { std::fwrite(utf8.data(), 1, utf8.size(), stderr); }
};

struct Arguments {
    vexo::play::PlayerOptions options;
    bool help = false;
    bool havePackets = false;
    std::wstring demoFile;
};

// An empty error means the arguments are usable.
std::string parseArguments(const std::vector<std::wstring>& args, Arguments& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        if (a == L"--help" || a == L"-h") {
            out.help = true;
        } else if (a == L"--no-subtitle-decoder") {
            out.options.subtitleDecoder = false;
        } else if (a == L"--packets") {
            if (i + 1 == args.size()) return "--packets needs a file";
            out.options.packetsFile = args[++i];
            out.havePackets = true;
        } else if (a == L"--demo-packets") {
            if (i + 1 == args.size()) return "--demo-packets needs a file";
            out.demoFile = args[++i];
        } else {
            return "unknown argument: " + vexo::utf16ToUtf8(std::u16string(a.begin(), a.end()));
        }
    }
    if (!out.demoFile.empty() && out.havePackets) return "--demo-packets and --packets do not go together";
    if (!out.help && !out.havePackets && out.demoFile.empty()) return "nothing to play: give --packets FILE";
    return {};
}

std::string narrow(const std::wstring& text) { return vexo::utf16ToUtf8(std::u16string(text.begin(), text.end())); }

int writeDemo(const std::wstring& path) {
    const std::vector<std::byte> bytes = vexo::play::demoPacketFile();
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "vexoplay: %s: cannot write the file\n", narrow(path).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main() {
    // The listing is exact: no carriage returns added to its line feeds.
    _setmode(_fileno(stdout), _O_BINARY);
    StderrConsoleSink consoleToStderr;
    vexo::installConsoleSink(&consoleToStderr);

    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args;
    for (int i = 1; argv && i < argc; ++i) args.emplace_back(argv[i]);
    if (argv) LocalFree(argv);
    if (args.size() == 1 && args[0] == L"--version") return std::puts("vexoplay " VEXO_VERSION) < 0 ? 1 : 0;

    Arguments arguments;
    const std::string usageError = parseArguments(args, arguments);
    if (!usageError.empty()) {
        std::fprintf(stderr, "vexoplay: %s\n%s", usageError.c_str(), kUsage);
        return 2;
    }
    if (arguments.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    if (!arguments.demoFile.empty()) return writeDemo(arguments.demoFile);

    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "vexoplay: COM could not be initialised\n");
        return 1;
    }
    const vexo::play::PlayResult result = vexo::play::play(arguments.options);
    CoUninitialize();
    if (result.exitStatus != 0) {
        std::fprintf(stderr, "vexoplay: %s: %s\n", narrow(arguments.options.packetsFile).c_str(), result.error.c_str());
        return result.exitStatus;
    }
    for (const std::string& line : result.lines) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
