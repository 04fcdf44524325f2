/*
 * Draws a voice message from a playback state pushed in through setPlayback(); it plays nothing
 * itself. bind() supplies the message and its payload duration, and totalMs() picks the duration
 * from which bar length, label and progress are derived. While that total is unknown, a timer
 * advances m_frame and repaints to animate a sweep; otherwise repaints follow new state.
 */
#include "features/im/widgets/im_audio_message_tile.h"

#include "design_system/utils/icons.h"
#include "design_system/utils/painting.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace velmora::im {
namespace {

constexpr int kAudioPadH = 10;
constexpr int kAudioPadV = 8;
constexpr int kAudioIcon = 22;
constexpr int kAudioGap = 8;
constexpr int kLabelSlot = 28;
constexpr QRgb kOtherBackground = 0xFFF3F4F6;

// Rounds up, so 1 ms and 1000 ms both give 1 and 1001 ms gives 2; zero and negative values give 0.
qint64 ceilSeconds(qint64 ms) { return ms <= 0 ? 0 : (ms + 999) / 1000; }

design::TextStyle labelStyle(const QColor &tint)
{
    return design::TextStyle{}.withSize(12).withWeight(600).withColor(design::withAlpha(tint, 0.82));
}

} // namespace

ImAudioMessageTile::ImAudioMessageTile(QWidget *parent)
    : ImBubbleBody(parent)
    , m_timer(new QTimer(this))
{
    setTappable(true);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        ++m_frame;
        update();
    });
}

int ImAudioMessageTile::barLength(qint64 totalMs)
{
    // An unknown total arrives as 0 and gets this length too.
    if (totalMs < 1000)
        return 72;
    // The integer division drops part seconds: 5999 ms counts as 5 and gives 5 * 2.2 + 56 = 67.
    // The clamp holds 1 to 3 seconds at 64 and everything from 26 seconds at 112.
    const double length = double(totalMs / 1000) * 2.2 + 56;
    return int(std::lround(std::clamp(length, 64.0, 112.0)));
}

qint64 ImAudioMessageTile::totalMs(qint64 playerMs, std::optional<double> payloadSeconds)
{
    if (playerMs > 0)
        return playerMs;
    // The finite and range checks come before the conversion: NaN and infinity are refused, and
    // the cap keeps the result well inside qint64.
    if (payloadSeconds && std::isfinite(*payloadSeconds) && *payloadSeconds > 0 && *payloadSeconds < 1e9)
        return std::llround(*payloadSeconds * 1000);
    return 0;
}

std::optional<int> ImAudioMessageTile::secondsLabel(qint64 totalMs, qint64 positionMs, Playback playback,
                                                    std::optional<double> payloadSeconds)
{
    if (totalMs > 0) {
        // With a total of 5000 ms at position 1200, playing or paused shows ceil(3.8) = 4, while
        // the other states show 5. A position beyond the total shows 0.
        if (playback == Playback::playing || playback == Playback::paused)
            return int(ceilSeconds(std::max<qint64>(0, totalMs - positionMs)));
        return int(ceilSeconds(totalMs));
    }
    // Still needed when a tiny payload rounds to a total of 0 ms: 0.0004 seconds ends here and
    // shows 1. The cap keeps the result within int.
    if (payloadSeconds && std::isfinite(*payloadSeconds) && *payloadSeconds > 0 && *payloadSeconds < 1e9)
        return int(std::ceil(*payloadSeconds));
    return std::nullopt;
}

void ImAudioMessageTile::bind(const ImChatRow &model, const ImBodyLook &look)
{
    // Playback is reset only for a different message, so binding the same one again keeps its
    // position and the player's duration.
    if (model.audioKey != m_key) {
        m_playback = Playback::idle;
        m_positionMs = 0;
        m_playerMs = 0;
    }
    m_key = model.audioKey;
    m_payloadSeconds = model.audioSeconds;
    m_tint = look.bodyColor;
    m_mine = look.mine;
    updateGeometry();
    // Runs after the payload is stored, because the timer depends on whether a total is now known.
    updateTimer();
    update();
}

void ImAudioMessageTile::setPlayback(Playback playback, qint64 positionMs, qint64 playerDurationMs)
{
    m_playback = playback;
    m_positionMs = std::max<qint64>(0, positionMs);
    m_playerMs = std::max<qint64>(0, playerDurationMs);
    // A duration newly reported by the player can change the bar length and so the tile's width.
    updateGeometry();
    updateTimer();
    update();
}

QString ImAudioMessageTile::label() const
{
    const auto seconds = secondsLabel(totalMs(m_playerMs, m_payloadSeconds), m_positionMs, m_playback, m_payloadSeconds);
    return seconds ? QString::number(*seconds) + QChar(0x2033) : QString();
}

std::optional<qreal> ImAudioMessageTile::progress() const
{
    const qint64 total = totalMs(m_playerMs, m_payloadSeconds);
    if (total <= 0)
        return std::nullopt;
    // The position can run past a rounded or wrong total, so the ratio is capped.
    return std::clamp(qreal(m_positionMs) / qreal(total), 0.0, 1.0);
}

QSize ImAudioMessageTile::sizeForMaxWidth(int maxWidth) const
{
    const int bar = barLength(totalMs(m_playerMs, m_payloadSeconds));
    // The fixed parts add up to 86, so a bar of 72 makes the tile 158 wide; the height is 22 + 2 *
    // 8 = 38.
    return QSize(std::min(maxWidth, kAudioPadH + kAudioIcon + kAudioGap + bar + kAudioGap + kLabelSlot + kAudioPadH), kAudioIcon + 2 * kAudioPadV);
}

// Must be called after any change to the duration. A hidden tile does not keep the timer running,
// and showEvent() starts it again if the total is still unknown.
void ImAudioMessageTile::updateTimer()
{
    const bool indeterminate = !progress().has_value();
    if (indeterminate && isVisible())
        m_timer->start();
    else
        m_timer->stop();
}

void ImAudioMessageTile::showEvent(QShowEvent *) { updateTimer(); }

void ImAudioMessageTile::hideEvent(QHideEvent *) { m_timer->stop(); }

void ImAudioMessageTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool playing = m_playback == Playback::playing;
    // The background is drawn in every state but playing.
    if (!playing) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_mine ? design::withAlpha(QColor(colors::kAccent), 0.09) : QColor(kOtherBackground));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QRectF icon(kAudioPadH, (height() - kAudioIcon) / 2.0, kAudioIcon, kAudioIcon);
    design::paintIcon(painter, icon, playing ? design::Icon::pause : design::Icon::playArrow, m_tint, kAudioIcon);

    const qreal barWidth = barLength(totalMs(m_playerMs, m_payloadSeconds));
    // The icon ends at 32, so the track starts at 40; a bar of 72 ends at 112 and the label slot
    // runs from 120 to 148.
    const QRectF track(icon.right() + kAudioGap, height() / 2.0 - 1, barWidth, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(design::withAlpha(m_tint, 0.14));
    painter.drawRoundedRect(track, 2, 2);
    painter.setBrush(design::withAlpha(m_tint, 0.88));
    if (const auto value = progress()) {
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * *value, 2)), 2, 2);
    } else {
        // Indeterminate: a third of the track sweeping across.
        const qreal phase = (m_frame % 90) / 90.0;
        // One sweep takes 90 frames of 16 ms, about 1.44 seconds. On a track of 72 the segment
        // starts at -24, is near 24 at frame 45 and near 71 at frame 89; the intersection cuts off
        // what lies outside the track.
        const qreal start = track.left() + (track.width() * 1.33) * phase - track.width() / 3;
        const QRectF sweep = QRectF(start, track.top(), track.width() / 3, 2).intersected(track);
        painter.drawRoundedRect(sweep, 2, 2);
    }
    const design::TextStyle style = labelStyle(m_tint);
    painter.setFont(style.font());
    painter.setPen(style.color);
    const QRectF slot(track.right() + kAudioGap, 0, kLabelSlot, height());
    painter.drawText(slot, Qt::AlignRight | Qt::AlignVCenter, label());
}

} // namespace velmora::im
