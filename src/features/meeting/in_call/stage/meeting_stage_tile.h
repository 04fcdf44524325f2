#pragma once

#include "features/meeting/in_call/stage/meeting_stage_layout.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora::webrtc {
class VideoRenderer;
}

namespace velmora::meeting {

class MeetingSpeakingPulse;
class MeetingVideoFeed;

// The media the stage draws from, all held by the in-meeting controller: a renderer per remote user,
// the own preview's renderer and whether the own camera shows (camera on and a video track in the
// preview).
struct MeetingStageMedia
{
    QMap<qint64, QPointer<webrtc::VideoRenderer>> renderers;
    QPointer<webrtc::VideoRenderer> localRenderer;
    bool localVideoOn = false;
};

// A renderer whose stream holds a video track.
bool meetingRendererHasVideo(const webrtc::VideoRenderer *renderer);

// Everything one view of a participant shows.
struct MeetingTileView
{
    MeetingStageTile tile;
    MeetingTilePlacement placement;
    // None: the placeholder (which also stands in until the renderer has a frame). Guarded, since a view
    // outlives the renderer when the controller releases the media while the stage still holds it (the
    // meeting's end), and is laid out again on a resize.
    QPointer<webrtc::VideoRenderer> video;
    QString videoIdentity;
    bool mirrored = false;
    // The main tile's card of the own tile (its rect in the main tile's coordinates).
    std::optional<MeetingStageTile> selfCard;
    QRectF selfCardRect;
    bool wideScreen = false; // the window, not the pane: sizes the placeholder glyphs
};

// What every view of one stage update shares, found once per update rather than once per tile (a
// room has thousands of tiles): whether each renderer held has video, and whether fewer than two tiles
// are remote (meetingRendererUserFor).
struct MeetingTileViewFacts
{
    QMap<qint64, bool> renderersWithVideo;
    bool singleRemote = true;
};
MeetingTileViewFacts meetingTileViewFacts(const QList<MeetingStageTile> &tiles, const MeetingStageMedia &media);

// The view of `tile` where `placement` puts it on the stage: remote video for somebody else with a
// renderer that has video (none for a selected sidebar or strip entry, whose video is the main tile's),
// the own camera mirrored for the own tile while it shows, else the placeholder. Its cost does not grow
// with the tiles.
MeetingTileView meetingTileView(const MeetingStageTile &tile, const MeetingTilePlacement &placement,
                                const MeetingStageMedia &media, const MeetingTileViewFacts &facts);

// One participant on the video stage, custom-painted in one of the four roles (gallery cell, speaker main
// tile, sidebar entry, strip entry): the video once its renderer has a frame, else the placeholder, the
// badges, the name line with the microphone, and the frame (green and pulsing while speaking, amber with a
// raised hand, blue when selected). A speaking cell or main tile reaches kGlowMargin beyond its box so that its glow shows;
// geometry is set through setBox. Sidebar and strip entries call `onTap` with their tile index.
class MeetingStageTileWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGlowMargin = 14;

    MeetingStageTileWidget(MeetingSpeakingPulse *pulse, std::function<void(int)> onTap, QWidget *parent = nullptr);
    ~MeetingStageTileWidget() override;

    void setView(const MeetingTileView &view);
    const MeetingTileView &view() const { return m_view; }
    // The tile's box in the parent's coordinates (the widget adds its glow margin).
    void setBox(const QRect &box);
    QRect box() const;
    // Whether the tile paints its video: a renderer is bound and its newest frame is a picture (not black
    // all over, as a camera turned off sends); else the placeholder.
    bool showsVideo() const;
    // The name line as painted ("#7 · Host").
    QString nameLine() const;
    int margin() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void listenToPulse();
    void paintCell(QPainter &painter, const QRectF &box);
    void paintMain(QPainter &painter, const QRectF &box);
    void paintSidebarEntry(QPainter &painter, const QRectF &box);
    void paintStripEntry(QPainter &painter, const QRectF &box);
    void paintSelfCard(QPainter &painter, const QRectF &card);
    // The colour behind the rounded corners of the video: the stage's when the tile is opaque, else none.
    QColor backdrop() const;

    QPointer<MeetingSpeakingPulse> m_pulse;
    std::function<void(int)> m_onTap;
    MeetingVideoFeed *m_feed;
    MeetingTileView m_view;
    QMetaObject::Connection m_pulseListening;
};

} // namespace velmora::meeting
