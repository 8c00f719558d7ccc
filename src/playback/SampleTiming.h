// How a delivered sample is timed and marked. Times are made by counting, never read from the file:
// video frames at the average frame duration, audio by MPEG blocks or by bytes. Pure steps over plain
// values; the filter applies the result to the sample and its counters.
#pragma once

#include <cstdint>
#include <optional>

namespace vexo {

struct VideoSampleIn {
    std::uint32_t frameCounter = 0;  // samples timed since the last (re)start
    std::int64_t frameDuration = 0;  // D, 100-ns units
    std::uint32_t entry = 0;         // index entry of the chunk
    bool keyFrame = false;
    bool startChunkOfStream = false;  // the cursor's first chunk since it was set
    std::uint32_t startChunk = 0;     // the filter's start chunk
};

struct VideoSampleOut {
    std::int64_t start = 0, stop = 0;            // n × D, (n + 1) × D
    std::int64_t mediaStart = 0, mediaStop = 0;  // entry, entry + 1
    bool syncPoint = false;
    bool discontinuity = false;
    bool deliver = false;                // false when stop is not after start (D is 0)
    std::uint32_t nextFrameCounter = 0;  // always n + 1
};
VideoSampleOut timeVideoSample(const VideoSampleIn& in);

struct AudioFormatView {
    std::uint16_t blockAlign = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
};

struct AudioSampleIn {
    std::int64_t lastSampleTime = 0;        // the audio pin's
    std::uint32_t sampleCounter = 0;        // c
    std::int64_t blockDuration = 0;         // the audio pin's
    std::optional<AudioFormatView> format;  // none: not delivered
    std::int64_t length = 0;                // bytes of the chunk
    bool startChunkOfStream = false;
    bool off = false;  // the audio pin's off flag: timed and counted, not delivered
};

struct AudioSampleOut {
    std::int64_t start = 0, stop = 0;
    std::optional<bool> syncPoint;        // set for one MPEG frame per chunk; left as it is otherwise
    bool discontinuity = false;           // the stream's start chunk, or an MPEG stream's first block
    bool deliver = false;                 // false: no format, stop not after start, or the pin is off
    std::int64_t blockDuration = 0;       // the pin's block duration afterwards
    std::int64_t lastSampleTime = 0;      // the pin's last sample time afterwards
    std::uint32_t nextSampleCounter = 0;  // c + 1 when counted (only after the stop test)
};
AudioSampleOut timeAudioSample(const AudioSampleIn& in);

// The empty audio sample that lets an audio renderer finish while audio is off.
struct AudioEndOut {
    std::int64_t start = 0, stop = 0;  // (n - 1) × D, n × D with n the video frame counter
};
AudioEndOut timeAudioEnd(std::uint32_t videoFrameCounter, std::int64_t frameDuration);

}  // namespace vexo
