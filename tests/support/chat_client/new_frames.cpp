/*
 * Counts frames per renderer by subtracting the total noted at construction from the renderer's
 * current total.
 */
#include "new_frames.h"

#include "core/webrtc/video_renderer.h"

namespace velmora::testing {

NewFrames::NewFrames(const QList<webrtc::VideoRenderer *> &renderers)
{
    for (webrtc::VideoRenderer *renderer : renderers) {
        if (renderer)
            m_before.append({renderer, renderer->framesShown()});
    }
}

quint64 NewFrames::of(const webrtc::VideoRenderer *renderer) const
{
    if (!renderer || !renderer->stream())
        return 0;
    quint64 before = 0; // made after the count began
    // A destroyed renderer's QPointer turns null and matches nothing here, so a new renderer at
    // the same address starts from 0.
    for (const auto &[known, shown] : m_before) {
        if (known == renderer)
            before = shown;
    }
    return renderer->framesShown() - before;
}

} // namespace velmora::testing
