// Seeds for the segment parser: files made with the authoring writers.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AuthoredSeeds.h"
#include "SeedFolder.h"
#include "authoring/FileWriter.h"

namespace {

using namespace vexo;

// Writes whole files as seeds for the parser. feature() builds a segment with four streams, which
// main() saves alone, then followed by two smaller segments, then with its end cut off; the
// authored samples follow, each whole and cut. bytesOf() copies text into the byte vectors used as
// payloads, so a temporary string may be passed to it.
std::vector<std::byte> bytesOf(std::string_view text) {
    const auto b = std::as_bytes(std::span(text.data(), text.size()));
    return {b.begin(), b.end()};
}

// Streams are numbered in the order they are added, and the addMediaChunk() calls below rely on
// that: 0 is video, 1 and 2 are audio, 3 is subtitle. The third stream's name is left without its
// terminator to vary the name's form.
SegmentWriter feature() {
    SegmentWriter s;
    StreamDescription v = videoStream(FourCC("VEXO"), 720, 480, 30000, 1001);
    v.name = "Feature;MO";
    s.addStream(v);
    StreamDescription a = audioStream(pcmFormat(2, 48000));
    a.name = "Main - en;02";
    s.addStream(a);
    StreamDescription c = audioStream(pcmFormat(1, 22050), bytesOf("xx"));
    c.name = "Commentary - fr;03";
    c.terminateName = false;
    s.addStream(c);
    StreamDescription sub = subtitleStream(720, 480);
    sub.name = "Subs - en;02";
    s.addStream(sub);
    s.setMetadataText(u"Title=Seed");
    // The video payloads grow from 5 to 8 bytes, only the first is flagged as key, and the one at
    // f == 2 uses the reversed id. The single subtitle chunk comes at f == 1.
    for (unsigned f = 0; f < 4; ++f) {
        s.addMediaChunk(0, ChunkType::CompressedVideo, bytesOf(std::string(5 + f, 'v')), f == 0,
                        f == 2 ? ChunkIdForm::Reversed : ChunkIdForm::Normal);
        s.addMediaChunk(1, ChunkType::Audio, bytesOf("aaa"));
        s.addMediaChunk(2, ChunkType::Audio, bytesOf("bb"), true, ChunkIdForm::Reversed);
        if (f == 1) s.addMediaChunk(3, ChunkType::Subtitle, bytesOf("[00:00:01.500-00:00:04.000]"));
    }
    return s;
}

void write(const std::filesystem::path& dir, const std::string& name, const FileWriter& file) {
    seeds::writeSeed(dir, name, file.bytes());
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = vexo::seeds::seedFolder(argc, argv);
    if (!folder) return 2;
    const std::filesystem::path& dir = *folder;

    FileWriter single;
    single.addSegment(feature());
    write(dir, "feature.avi", single);

    FileWriter menu;
    menu.addSegment(feature());
    SegmentWriter second;
    second.addStream(videoStream(FourCC("XVID"), 64, 48));
    // The explicit length of 12 keeps the embedded zero bytes; without it the string would end
    // after MENU and the byte 4.
    second.addTopLevelList(FourCC("VMNU"), bytesOf(std::string("MENU\x04\0\0\0abcd", 12)));
    second.addMediaChunk(0, ChunkType::CompressedVideo, bytesOf("x"));
    second.setIndexId(FourCC("1idx"));
    menu.addSegment(second);
    SegmentWriter third = SegmentWriter::menuSegment();
    third.addStream(videoStream(FourCC("VEX5"), 64, 48));
    third.addStream(subtitleStream(64, 48, FourCC("VQSB")));
    third.addMediaChunk(0, ChunkType::CompressedVideo, bytesOf("m"));
    third.addMediaChunk(1, ChunkType::Subtitle, bytesOf("[00:00:00.001-99:99:99.999]"));
    menu.addSegment(third);
    write(dir, "menu.avi", menu);

    // Works on a copy and drops its last 20 bytes, so the file ends before its last segment is
    // complete.
    FileWriter cut = single;
    cut.truncate(cut.bytes().size() - 20);
    write(dir, "cut.avi", cut);

    for (const seeds::AuthoredSample& sample : seeds::authoredSamples()) {
        seeds::writeSeed(dir, "authored-" + sample.name + ".avi", sample.file.bytes);
        // Cut inside the last segment: the walk meets a segment whose size runs past the end.
        const std::span<const std::byte> bytes(sample.file.bytes);
        // Drops a seventh, rounded down: of 700 bytes, 600 remain.
        seeds::writeSeed(dir, "authored-" + sample.name + "-cut.avi", bytes.first(bytes.size() - bytes.size() / 7));
    }
    return 0;
}
