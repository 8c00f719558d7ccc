// vexoplay: plays through a real filter graph and lists what each renderer receives.
//
//   vexoplay.exe [--accept-plain] [--no-restart] [--no-subtitle-decoder] [--realtime] [--script ACTIONS] [--summary] FILE
//   vexoplay.exe --window [--screenshot PNG] [--accept-plain] [--no-restart] [--realtime] [--script ACTIONS] FILE
//   vexoplay.exe [--accept-plain] [--no-restart] [--script ACTIONS] --tracks FILE
//   vexoplay.exe [--no-subtitle-decoder] --packets FILE
//   vexoplay.exe --demo-packets FILE
//
// Exit status: 0 played, 1 the input could not be read or played, 2 wrong usage.
#include "DemoPackets.h"
#include "FilterText.h"
#include "Listing.h"
#include "MediaPlayer.h"
#include "Player.h"
#include "Script.h"

#include "support/Console.h"
#include "support/Utf.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The option names here repeat those that parseArguments tests, so the two must change together.
// Only --help prints this text; a usage error just points to it.
constexpr const char* kUsage =
    "usage: vexoplay.exe [--accept-plain] [--no-restart] [--no-subtitle-decoder] [--realtime] [--script ACTIONS] [--summary] FILE\n"
    "       vexoplay.exe --window [--screenshot PNG] [--accept-plain] [--no-restart] [--realtime] [--script ACTIONS] FILE\n"
    "       vexoplay.exe [--accept-plain] [--no-restart] [--script ACTIONS] --tracks FILE\n"
    "       vexoplay.exe [--no-subtitle-decoder] --packets FILE\n"
    "       vexoplay.exe --demo-packets FILE\n"
    "\n"
    "  FILE                     a media file, played through the platform's file source, Vexo Demux and\n"
    "                           Vexo Subtitle Decoder into recording renderers (VexoMedia.ax beside\n"
    "                           vexoplay.exe is registered first when the module is not registered)\n"
    "  --accept-plain           let Vexo Demux take a file without menus, extra audio tracks or subtitles\n"
    "  --no-restart             a title change plays on in the same graph instead of restarting it\n"
    "  --no-subtitle-decoder    the subtitle renderer takes the coded packets\n"
    "  --realtime               each renderer takes a sample when the graph's clock reaches its time, as\n"
    "                           a viewer's would (otherwise as fast as they come)\n"
    "  --script ACTIONS         comma-separated, in order: run, pause, stop, wait:MS, eos (until every\n"
    "                           renderer has had its end of stream), seek:T (T in 100-ns units); the\n"
    "                           viewer's keys up, down, left, right, select, root, titlemenu, move:X:Y,\n"
    "                           click:X:Y; chapter:N, title:N, audio:N, subtitle:N (0: off), audio-off,\n"
    "                           subtitle-off, trick:N (N key frames a step, negative backwards, 0 normal\n"
    "                           play); without it the file runs to the end of the stream, then stops (a\n"
    "                           menu: until it waits for the viewer)\n"
    "  --summary                a summary per renderer instead of the listing\n"
    "  --window                 play in a player's window (needs a display), which shows the subtitle\n"
    "                           pictures (a menu's highlights) and the video frame's number, or the video\n"
    "                           through the platform's video renderer when a decoder takes it; the keys and\n"
    "                           pointer of the window reach the demultiplexer through its input capture.\n"
    "                           The script's keys and pointer actions then go through the window too;\n"
    "                           without a script it plays until the window is closed\n"
    "  --screenshot PNG         with --window: the window as a picture after the script\n"
    "  --tracks                 list the audio and subtitle tracks, chapters and titles with their names\n"
    "                           (tab-separated: kind number name) after the script, if any, then stop;\n"
    "                           nothing else is printed\n"
    "  --packets FILE           play a packets file (\"VXPK\", then per packet a u32 length and its bytes)\n"
    "                           through the subtitle decoder into a recording renderer\n"
    "  --demo-packets FILE      write a packets file of three subtitles to try --packets with\n"
    "  --help                   this text\n"
    "  --version                the version\n"
    "\n"
    "Prints one tab-separated line per event a renderer receives:\n"
    "renderer event start stop mstart mstop sync disc preroll typechanged length crc32\n"
    "\"# ACTION 0xHRESULT\" after each action of the script and \"# event N A B\" for each event the\n"
    "demultiplexer's event callback sees.\n";

// The system's own texts would mix into the listing: they go to the standard error instead.
class StderrConsoleSink final : public vexo::ConsoleSink {
public:
    // The view need not end in a null, so the length goes along and the bytes are written as they
    // are.
    void write(std::string_view utf8) override { std::fwrite(utf8.data(), 1, utf8.size(), stderr); }
};

// What the command line asked for. options goes to play() for a packets file and media to
// playMedia() for a media file. An empty media.file or demoFile means it was not given, while
// havePackets notes the option itself, whatever its path.
struct Arguments {
    vexo::play::PlayerOptions options;
    vexo::play::MediaOptions media;
    bool help = false;
    bool havePackets = false;
    bool summary = false;
    std::wstring demoFile;
};

// Copies unit by unit, which is right because wchar_t holds one UTF-16 unit on Windows; a
// surrogate pair passes as its two units. Serves both the messages and the script's text.
std::string narrow(const std::wstring& text) { return vexo::utf16ToUtf8(std::u16string(text.begin(), text.end())); }

// An empty error means the arguments are usable.
std::string parseArguments(const std::vector<std::wstring>& args, Arguments& out) {
    bool mediaOnly = false;  // an option that means nothing without a media file
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        if (a == L"--help" || a == L"-h") {
            out.help = true;
        } else if (a == L"--no-subtitle-decoder") {
            // Set in both option sets, because which of the two will be used is not known until
            // the whole line has been read.
            out.options.subtitleDecoder = false;
            out.media.subtitleDecoder = false;
        } else if (a == L"--accept-plain") {
            out.media.acceptPlainFiles = true;
            mediaOnly = true;
        } else if (a == L"--no-restart") {
            out.media.restartOnTitleChange = false;
            mediaOnly = true;
        } else if (a == L"--realtime") {
            out.media.realtime = true;
            mediaOnly = true;
        } else if (a == L"--summary") {
            out.summary = true;
            mediaOnly = true;
        } else if (a == L"--window") {
            out.media.window = true;
            mediaOnly = true;
        } else if (a == L"--screenshot") {
            // An option's value is the next argument whatever it looks like: "--screenshot
            // --window" takes "--window" as the picture's file name. The index moves past the
            // value so that the loop does not read it as an argument of its own.
            if (i + 1 == args.size()) return "--screenshot needs a file";
            out.media.screenshot = args[++i];
            mediaOnly = true;
        } else if (a == L"--tracks") {
            out.media.tracksOnly = true;
            mediaOnly = true;
        } else if (a == L"--script") {
            if (i + 1 == args.size()) return "--script needs actions";
            // Parsed here rather than at play time, so that a mistake in the script ends with
            // status 2 before anything is opened. A later --script replaces an earlier one.
            const auto script = vexo::play::parseScript(narrow(args[++i]));
            if (const auto* error = std::get_if<vexo::play::ScriptError>(&script)) return "--script: " + error->reason;
            out.media.script = std::get<std::vector<vexo::play::Action>>(script);
            mediaOnly = true;
        } else if (a == L"--packets") {
            if (i + 1 == args.size()) return "--packets needs a file";
            out.options.packetsFile = args[++i];
            out.havePackets = true;
        } else if (a == L"--demo-packets") {
            if (i + 1 == args.size()) return "--demo-packets needs a file";
            out.demoFile = args[++i];
        } else if (a.starts_with(L"-") && a.size() > 1) {
            // A lone "-" does not come here: it is taken as a file name.
            return "unknown argument: " + narrow(a);
        } else {
            if (!out.media.file.empty()) return "one media file only: " + narrow(a);
            out.media.file = a;
        }
    }
    // Combinations are checked only after the loop, so the order of the options does not matter.
    // The first rule broken gives the message.
    if (!out.demoFile.empty() && out.havePackets) return "--demo-packets and --packets do not go together";
    const bool media = !out.media.file.empty();
    if (media && (out.havePackets || !out.demoFile.empty())) return "a media file and --packets or --demo-packets";
    // With --help the missing file does not matter, so "--summary --help" still prints the help.
    if (mediaOnly && !media && !out.help)
        return "--accept-plain, --no-restart, --realtime, --script, --summary, --tracks and --window need a media file";
    if (out.media.tracksOnly && out.summary) return "--tracks and --summary do not go together";
    if (!out.media.screenshot.empty() && !out.media.window) return "--screenshot needs --window";
    if (out.media.window && (out.media.tracksOnly || out.summary))
        return "--window plays: not with --tracks or --summary";
    // After this check, a command line without --help has exactly one job: a demo file to write, a
    // packets file or a media file. main relies on that when it picks the path.
    if (!out.help && !out.havePackets && out.demoFile.empty() && !media) return "nothing to play: give a FILE";
    return {};
}

// Returns the process's exit status: 0 when the whole file was written, 1 otherwise.
int writeDemo(const std::wstring& path) {
    const std::vector<std::byte> bytes = vexo::play::demoPacketFile();
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    // A file that could not be opened and a short write both count as failures.
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so a full disk can show here first. The
    // file is closed even after a failed write.
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "vexoplay: %s: cannot write the file\n", narrow(path).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// The listing gets the standard output to itself. The module's filters share this process's C runtime and
// write their own texts (a seek's position) to its standard output: that is made the standard error, and
// the listing goes to a copy of the original. Null when the copy cannot be made.
std::FILE* takeStandardOutput() {
    // Text already buffered must reach the original output before the descriptor underneath is
    // changed.
    std::fflush(stdout);
    // The copy keeps pointing at the original output when descriptor 1 is redirected below.
    const int listing = _dup(_fileno(stdout));
    if (listing < 0) return nullptr;
    // _dup2 returns 0 on success. From then on, whatever this C runtime writes to stdout comes out
    // on the standard error.
    if (_dup2(_fileno(stderr), _fileno(stdout)) != 0) {
        _close(listing);
        return nullptr;
    }
    // The listing is exact: no carriage returns added to its line feeds.
    _setmode(listing, _O_BINARY);
    // The stream takes over the descriptor. It is buffered, so whoever writes to it has to flush
    // and check the result to know that the text arrived.
    return _fdopen(listing, "wb");
}

int playMediaFile(Arguments& arguments, std::FILE* out) {
    // The track list is printed alone: the renderers' and the actions' lines are not.
    const bool listed = !arguments.summary && !arguments.media.tracksOnly;
    // Declared before filterText, whose callback writes into it, so that it is destroyed after it.
    vexo::play::Listing listing(out, !listed);
    // The filters' texts as lines of their own: a seek's position in the listing (on the standard error
    // beside a summary or the track list), anything else on the standard error.
    vexo::play::FilterText filterText(
        [&](const std::string& position) {
            if (listed)
                listing.TextLine("# position " + position);
            else
                std::fprintf(stderr, "# position %s\n", position.c_str());
        },
        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    listing.SetBeforeAction([&] { filterText.Sync(); });
    // A success here, S_FALSE included, must be matched by one CoUninitialize; a failure must not.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "vexoplay: COM could not be initialised\n");
        return 1;
    }
    const vexo::play::MediaResult result = vexo::play::playMedia(arguments.media, listing);
    CoUninitialize();
    // Once more after playing, so that the last filter texts are dealt with before the notes, the
    // summary and the final check of the output.
    filterText.Sync();
    // Notes are printed whether or not playing succeeded.
    for (const std::wstring& note : result.notes) std::fprintf(stderr, "vexoplay: %s\n", narrow(note).c_str());
    if (result.exitStatus != 0) {
        std::fprintf(stderr, "vexoplay: %s: %s\n", narrow(arguments.media.file).c_str(), result.error.c_str());
        // What was received before the failure is still shown.
        if (arguments.summary) listing.PrintSummary();
        // The result is not looked at: the exit status already reports a failure.
        listing.Written();
        return result.exitStatus;
    }
    if (arguments.summary) listing.PrintSummary();
    // An output that cannot be written turns a successful play into status 1, so that a script
    // does not take a cut listing for a whole one.
    if (!listing.Written()) {
        std::fprintf(stderr, "vexoplay: the standard output could not be written\n");
        return 1;
    }
    return 0;
}

// Secures the output first, then reads the arguments, and then does one job: version, help, demo
// file, media file or packets file. Each path returns its own exit status.
int main() {
    // Comes before anything else that might write to the standard output.
    std::FILE* out = takeStandardOutput();
    if (!out) {
        std::fprintf(stderr, "vexoplay: the standard output cannot be had\n");
        return 1;
    }
    StderrConsoleSink consoleToStderr;
    // The sink is handed over by address and lives on main's stack, so it outlasts all the playing
    // done below.
    vexo::installConsoleSink(&consoleToStderr);

    int argc = 0;
    // Takes the command line as UTF-16, so that file names outside the ANSI code page survive. The
    // array is one block, freed by one LocalFree once the strings are copied. If the call fails,
    // args stays empty and the user gets the "nothing to play" message.
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args;
    for (int i = 1; argv && i < argc; ++i) args.emplace_back(argv[i]);
    if (argv) LocalFree(argv);
    // Counts only when it stands alone: "--version --summary" goes on to parseArguments, which
    // reports an unknown argument.
    if (args.size() == 1 && args[0] == L"--version")
        return std::fputs("vexoplay " VEXO_VERSION "\n", out) < 0 || std::fflush(out) != 0 ? 1 : 0;

    Arguments arguments;
    const std::string usageError = parseArguments(args, arguments);
    if (!usageError.empty()) {
        std::fprintf(stderr, "vexoplay: %s (vexoplay.exe --help lists the options)\n", usageError.c_str());
        return 2;
    }
    // Comes after the usage check, so "--help --bogus" is an error with status 2 and prints no
    // help. The status is 1 when the text cannot be written or flushed.
    if (arguments.help) return std::fputs(kUsage, out) < 0 || std::fflush(out) != 0 ? 1 : 0;

    // Needs no COM, so it returns before COM is initialised.
    if (!arguments.demoFile.empty()) return writeDemo(arguments.demoFile);
    if (!arguments.media.file.empty()) return playMediaFile(arguments, out);

    // Only a packets file is left here: parseArguments refuses a line with nothing to play, and
    // the other jobs have returned. playMediaFile initialises COM for itself.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "vexoplay: COM could not be initialised\n");
        return 1;
    }
    const vexo::play::PlayResult result = vexo::play::play(arguments.options);
    CoUninitialize();
    // Unlike a media file's listing, the lines are collected first and printed after playing, so a
    // failed run prints none of them.
    if (result.exitStatus != 0) {
        std::fprintf(stderr, "vexoplay: %s: %s\n", narrow(arguments.options.packetsFile).c_str(), result.error.c_str());
        return result.exitStatus;
    }
    for (const std::string& line : result.lines) {
        std::fputs(line.c_str(), out);
        std::fputc('\n', out);
    }
    // The lines are buffered, so a write error may first show here.
    return std::fflush(out) == 0 ? 0 : 1;
}
