#include "playback/SampleTiming.h"

#include "support/MediaTime.h"

namespace vexo {

VideoSampleOut timeVideoSample(const VideoSampleIn& in) {
    VideoSampleOut out;
    const std::int64_t n = in.frameCounter;
    out.start = framesToUnits(n, in.frameDuration);
    out.stop = framesToUnits(n + 1, in.frameDuration);
    out.mediaStart = in.entry;
    out.mediaStop = static_cast<std::int64_t>(in.entry) + 1;
    out.syncPoint = in.keyFrame;
    // The section's first chunk, and the chunk a repositioning started at, follow a jump in the stream.
    out.discontinuity = in.startChunkOfStream || in.entry == in.startChunk;
    out.nextFrameCounter = in.frameCounter + 1;
    out.deliver = out.stop > out.start;
    return out;
}

AudioSampleOut timeAudioSample(const AudioSampleIn& in) {
    AudioSampleOut out;
    out.blockDuration = in.blockDuration;
    out.lastSampleTime = in.lastSampleTime;
    out.nextSampleCounter = in.sampleCounter;
    if (!in.format) return out;
    const AudioFormatView& format = *in.format;
    const std::uint32_t c = in.sampleCounter;

    std::int64_t start = (in.lastSampleTime < 0 || c == 0) ? 0 : in.lastSampleTime;
    std::int64_t stop = 0;
    if (format.blockAlign == kMpegFrameBlockAlign) {
        // One MPEG frame per chunk: times count blocks of the duration fixed at the stream's first chunk.
        if (c == 0) {
            out.blockDuration = audioBlockDuration(kMpegFrameBlockAlign, format.samplesPerSec);
            start = 0;
            out.discontinuity = true;
        }
        stop = framesToUnits(static_cast<std::int64_t>(c) + 1, out.blockDuration);
        out.syncPoint = true;
    } else {
        stop = saturatingSum(start, bytesToUnits(in.length, format.avgBytesPerSec));
    }
    out.lastSampleTime = stop;
    if (stop <= start) return out;

    out.start = start;
    out.stop = stop;
    out.discontinuity = out.discontinuity || in.startChunkOfStream;
    out.nextSampleCounter = c + 1;
    // A switched-off track is still read and counted, so that it stays in step; it is only not delivered.
    out.deliver = !in.off;
    return out;
}

AudioEndOut timeAudioEnd(std::uint32_t videoFrameCounter, std::int64_t frameDuration) {
    const std::int64_t n = videoFrameCounter;
    return AudioEndOut{framesToUnits(n - 1, frameDuration), framesToUnits(n, frameDuration)};
}

}  // namespace vexo
