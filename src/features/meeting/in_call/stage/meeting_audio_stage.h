#pragma once

#include "features/meeting/application/room/meeting_stage_tiles.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace velmora::meeting {

class MeetingSpeakingPulse;

// The audio meeting's stage: every participant as a round avatar with its badges, name line and
// microphone, wrapped in centred rows (meetingAudioGeometry) that scroll vertically; a pulsing green ring
// around whoever speaks. No video, no layout switch, no focus.
class MeetingAudioStage : public QWidget
{
    Q_OBJECT
public:
    explicit MeetingAudioStage(MeetingSpeakingPulse *pulse, QWidget *parent = nullptr);

    void setTiles(const QList<MeetingStageTile> &tiles);
    const QList<MeetingStageTile> &tiles() const { return m_tiles; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void listenToPulse();
    qreal maxOffset() const;

    QPointer<MeetingSpeakingPulse> m_pulse;
    QList<MeetingStageTile> m_tiles;
    QMetaObject::Connection m_pulseListening;
    qreal m_offset = 0;
};

} // namespace velmora::meeting
