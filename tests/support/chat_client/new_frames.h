#pragma once

#include <QList>
#include <QPair>
#include <QPointer>

namespace velmora::webrtc {
class VideoRenderer;
}

namespace velmora::testing {

// The frames video renderers show from the moment this is made on: a wait for moving pictures counts
// these, so that frames shown before it began (a picture whose stream is being bound again still holds
// all it ever showed) never end it early.
class NewFrames
{
public:
    // Starts counting; `renderers` are those that exist now, any other is counted from its first frame.
    explicit NewFrames(const QList<webrtc::VideoRenderer *> &renderers);

    // The frames `renderer` has shown since; 0 while no stream is bound to it.
    quint64 of(const webrtc::VideoRenderer *renderer) const;

private:
    QList<QPair<QPointer<webrtc::VideoRenderer>, quint64>> m_before;
};

} // namespace velmora::testing
