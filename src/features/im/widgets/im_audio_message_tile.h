#pragma once

#include "features/im/widgets/im_bubble_body.h"

#include <optional>

class QTimer;

namespace velmora::im {

// A voice message: play or pause glyph, a thin progress bar whose length grows with the duration, and
// the seconds left. The tile draws the playback state it is given; a tap is reported to the caller.
class ImAudioMessageTile : public ImBubbleBody
{
    Q_OBJECT
public:
    enum class Playback { idle, playing, paused, stopped, completed };

    explicit ImAudioMessageTile(QWidget *parent = nullptr);

    // The bar's length in pixels for a total duration.
    static int barLength(qint64 totalMs);
    // The seconds shown (before the double prime), or none.
    static std::optional<int> secondsLabel(qint64 totalMs, qint64 positionMs, Playback playback,
                                           std::optional<double> payloadSeconds);
    // The total: the player's when above zero, else the payload's seconds to the nearest millisecond.
    static qint64 totalMs(qint64 playerMs, std::optional<double> payloadSeconds);

    void bind(const ImChatRow &model, const ImBodyLook &look) override;
    QSize sizeForMaxWidth(int maxWidth) const override;
    void setPlayback(Playback playback, qint64 positionMs, qint64 playerDurationMs);

    QString key() const { return m_key; }
    QString label() const;
    // The progress from 0 to 1, or none while the total is unknown (the bar then runs indeterminate).
    std::optional<qreal> progress() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTimer();

    QString m_key;
    std::optional<double> m_payloadSeconds;
    QColor m_tint;
    bool m_mine = false;
    Playback m_playback = Playback::idle;
    qint64 m_positionMs = 0;
    qint64 m_playerMs = 0;
    QTimer *m_timer;
    int m_frame = 0;
};

// What a voice message's tile shows of its playback.
struct ImAudioTileState
{
    ImAudioMessageTile::Playback playback = ImAudioMessageTile::Playback::idle;
    qint64 positionMs = 0;
    qint64 playerDurationMs = 0; // 0 until the player has reported one

    bool operator==(const ImAudioTileState &) const = default;
};

} // namespace velmora::im
