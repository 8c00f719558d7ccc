/*
 * Composes four-character chunk ids from a stream number and a type, and reads those parts back
 * from an id's text. chunkTypeLetters supplies the letters when an id is made, while the readers
 * compare against literals of their own, so a changed letter pair has to change in both places.
 * Each reader of an id checks for four characters before it looks at one.
 */
#include "container/ChunkId.h"

namespace vexo {

std::string_view chunkTypeLetters(ChunkType type) {
    switch (type) {
    case ChunkType::CompressedVideo: return "dc";
    case ChunkType::UncompressedVideo: return "db";
    case ChunkType::Audio: return "wb";
    case ChunkType::Subtitle: return "sb";
    }
    return "dc";
}

FourCC makeChunkId(unsigned streamNumber, ChunkType type, ChunkIdForm form) {
    // Only the last two decimal digits survive: 7 gives "07" and 123 gives "23".
    const char digits[2] = {static_cast<char>('0' + (streamNumber / 10) % 10),
                            static_cast<char>('0' + streamNumber % 10)};
    const std::string_view letters = chunkTypeLetters(type);
    FourCC id;
    if (form == ChunkIdForm::Normal) {
        id.chars = {digits[0], digits[1], letters[0], letters[1]};
    } else {
        id.chars = {letters[0], letters[1], digits[0], digits[1]};
    }
    return id;
}

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool typeIs(std::string_view id, std::string_view letters) { return id.size() >= 4 && id.substr(2, 2) == letters; }
}  // namespace

// Parsing stops at the first character that does not fit, and no digit is required: " 7" gives 7,
// "-5" gives -5, "1x" gives 1 and "xx" gives 0.
int parseTwoDigitNumber(char first, char second) {
    const char text[2] = {first, second};
    std::size_t i = 0;
    while (i < 2 && isBlank(text[i])) ++i;
    int sign = 1;
    if (i < 2 && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') sign = -1;
        ++i;
    }
    int value = 0;
    while (i < 2 && isDigit(text[i])) value = value * 10 + (text[i++] - '0');
    return sign * value;
}

bool isCompressedVideoId(std::string_view id) { return typeIs(id, "dc"); }
bool isAudioId(std::string_view id) { return typeIs(id, "wb"); }
bool isSubtitleId(std::string_view id) { return typeIs(id, "sb"); }

int chunkStreamNumber(std::string_view id) {
    if (id.size() < 4) return -1;
    return parseTwoDigitNumber(id[0], id[1]);
}

bool hasCompressedVideoType(std::string_view id) {
    return id.size() >= 4 && (id.substr(0, 2) == "dc" || id.substr(2, 2) == "dc");
}

}  // namespace vexo
