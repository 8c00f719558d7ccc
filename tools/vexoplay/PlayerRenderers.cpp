#include "PlayerRenderers.h"

#include "platform/VexoGuids.h"

namespace vexo::play {

vexo::ComPtr<IBaseFilter> CreateVideoRenderer(CRecordingRenderer** ppRenderer, RendererOptions options) {
    options.accepts = [](const CMediaType& mt) {
        // The format type is tested as well as the major type: video with another format block is
        // refused, whatever its subtype.
        return *mt.Type() == MEDIATYPE_Video &&
               (*mt.FormatType() == FORMAT_VideoInfo || *mt.FormatType() == FORMAT_VideoInfo2);
    };
    options.clsid = CLSID_VexoVideoDecoder;
    options.passSeeking = true;
    return CRecordingRenderer::CreateWith(std::move(options), ppRenderer);
}

vexo::ComPtr<IBaseFilter> CreateAudioRenderer(CRecordingRenderer** ppRenderer, RendererOptions options) {
    options.accepts = [](const CMediaType& mt) { return *mt.Type() == MEDIATYPE_Audio; };
    options.clsid = kClsidRecordingRenderer;
    options.passSeeking = true;
    return CRecordingRenderer::CreateWith(std::move(options), ppRenderer);
}

vexo::ComPtr<IBaseFilter> CreateSubtitleRenderer(CRecordingRenderer** ppRenderer, RendererOptions options) {
    options.accepts = [](const CMediaType& mt) {
        const GUID& s = *mt.Subtype();
        return *mt.Type() == MEDIATYPE_Video &&
               (s == MEDIASUBTYPE_VQSB || s == MEDIASUBTYPE_vqsb || s == MEDIASUBTYPE_VQRE || s == MEDIASUBTYPE_vqre);
    };
    options.clsid = kClsidRecordingRenderer;
    options.passSeeking = false;
    return CRecordingRenderer::CreateWith(std::move(options), ppRenderer);
}

}  // namespace vexo::play
