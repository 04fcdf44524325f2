#pragma once

#include "core/webrtc/media_stream.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace velmora::webrtc {
class VideoRenderer;
}
namespace velmora::design {
class StyledLabel;
}

namespace velmora::im {

// A group video call's remote layer: before the SFU has answered, "正在呼叫…" (caller) or
// "正在接入通话…"; then a grid of square tiles, one per remote video in arrival order (one column for one,
// two for two to four, three for five or more, at most nine); without any remote video, a text that tells
// whether remote media flows. It ignores the pointer.
//
// Object names: "imRtcCallGroupTile" (one renderer per remote video), "imRtcCallGroupText" and
// "imRtcCallGroupSubtext".
class RtcCallGroupLayer : public QWidget
{
    Q_OBJECT
public:
    struct Tile
    {
        QString streamId;
        webrtc::MediaStreamPtr stream;
    };

    explicit RtcCallGroupLayer(QWidget *parent = nullptr);

    // `binding` is the engine's remote renderer binding: when it moves on (a return from the
    // background), every tile attaches its stream again so that its picture resumes.
    void setState(bool calling, bool remoteDescriptionSet, bool remoteMediaStarted, const std::vector<Tile> &tiles,
                  int binding);
    // Detaches every picture (the page is going).
    void release();

    int columns() const { return m_columns; }
    const std::vector<webrtc::VideoRenderer *> &tiles() const { return m_tiles; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutTiles();

    std::vector<webrtc::VideoRenderer *> m_tiles;
    int m_shown = 0;
    int m_binding = 0;
    int m_columns = 1;
    design::StyledLabel *m_text;
    design::StyledLabel *m_subtext;
};

} // namespace velmora::im
