// The player's three renderers: recording renderers made to stand where a real player's would. Each takes
// the options given for what it does with what it receives (listener, log, discarding); the types it
// accepts, its class id and whether it passes seeking are its own.
#pragma once

#include "RecordingRenderer.h"

namespace vexo::play {

// Takes video in a VIDEOINFOHEADER or VIDEOINFOHEADER2 format and reports the class id of the video
// decoder the demultiplexer's "Video" pin connects to. Passes seeking upstream.
vexo::ComPtr<IBaseFilter> CreateVideoRenderer(CRecordingRenderer** ppRenderer, RendererOptions options = {});
// Takes any audio. Passes seeking upstream.
vexo::ComPtr<IBaseFilter> CreateAudioRenderer(CRecordingRenderer** ppRenderer, RendererOptions options = {});
// Takes subtitle bitmaps ("VQSB", "vqsb") and coded packets ("VQRE", "vqre"). Does not pass seeking
// upstream: the graph's seeks reach the source through the video and audio renderers.
vexo::ComPtr<IBaseFilter> CreateSubtitleRenderer(CRecordingRenderer** ppRenderer, RendererOptions options = {});

}  // namespace vexo::play
