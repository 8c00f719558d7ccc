// Inside the media library only: libav's headers, owners for its objects, and its errors as MediaError.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

#include "media/MediaError.h"

namespace vexo::libav {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct BsfFree {
    void operator()(AVBSFContext* b) const { av_bsf_free(&b); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Scale = std::unique_ptr<SwsContext, ScaleFree>;
using Bsf = std::unique_ptr<AVBSFContext, BsfFree>;

inline std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Throws MediaError("what: libav's reason") when code is negative; returns it otherwise.
inline int check(int code, const std::string& what) {
    if (code < 0) throw MediaError(what + ": " + errorText(code));
    return code;
}

template <typename T>
T* checkAlloc(T* p, const std::string& what) {
    if (p == nullptr) throw MediaError(what + ": out of memory");
    return p;
}

// libav writes to the standard error by default; the library reports through its exceptions instead.
inline void quietLogs() { av_log_set_level(AV_LOG_QUIET); }

}  // namespace vexo::libav
