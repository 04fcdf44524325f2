/*
 * Paints the participants of an audio meeting as avatars with badges, a name and a microphone
 * mark, and scrolls them with the wheel. No positions are stored: painting and scroll limits both
 * compute the geometry afresh from the width, the tile count and the label's line height. The
 * state kept between events is the tiles and the scroll offset, which is clamped again whenever
 * tiles, size or wheel could push it out of range. While someone speaks, the shared pulse drives
 * repaints and sets the size and strength of the ring.
 */
#include "features/meeting/in_call/stage/meeting_audio_stage.h"

#include "features/meeting/in_call/meeting_in_call_text_styles.h"
#include "features/meeting/in_call/stage/meeting_speaking_pulse.h"
#include "features/meeting/in_call/stage/meeting_stage_layout.h"
#include "features/meeting/in_call/stage/meeting_stage_painting.h"

#include "design_system/utils/painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <QWheelEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

using C = InCallColors;
using S = InCallTextStyles;
namespace paint = stage_painting;

// The geometry and the painted label both use this height; if they differed, names would no longer
// fit the space laid out for them.
qreal labelLineHeight()
{
    return S::memberRowName().lineHeight();
}

// The name line on at most two lines, the second cut with an ellipsis; returns the lines used.
int paintTwoLines(QPainter &painter, const QRectF &rect, const QString &text, const design::TextStyle &style)
{
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    QString first = text;
    QString rest;
    if (metrics.horizontalAdvance(text) > rect.width()) {
        // Drops characters from the end until the first line fits, breaking anywhere and not just
        // at spaces. If 12 of 20 characters fit, the first line gets 12 and the second the other
        // 8. At least one character stays on the first line, however narrow it is.
        int cut = int(text.size());
        while (cut > 1 && metrics.horizontalAdvance(text.left(cut)) > rect.width())
            --cut;
        first = text.left(cut);
        rest = text.mid(cut);
    }
    const qreal line = style.lineHeight();
    paint::elidedText(painter, QRectF(rect.left(), rect.top(), rect.width(), line), first, style, Qt::AlignHCenter);
    if (rest.isEmpty())
        return 1;
    paint::elidedText(painter, QRectF(rect.left(), rect.top() + line, rect.width(), line), rest, style, Qt::AlignHCenter);
    return 2;
}

} // namespace

MeetingAudioStage::MeetingAudioStage(MeetingSpeakingPulse *pulse, QWidget *parent)
    : QWidget(parent)
    , m_pulse(pulse)
{
    setObjectName(u"meetingAudioStage"_s);
}

// Equal tiles return early and cost no repaint. Otherwise the new tiles must be stored first,
// because both the clamp and the pulse check read m_tiles.
void MeetingAudioStage::setTiles(const QList<MeetingStageTile> &tiles)
{
    if (tiles == m_tiles)
        return;
    m_tiles = tiles;
    // Fewer tiles can shorten the content: with a height of 600, content going from 900 to 700
    // lowers the largest offset from 300 to 100, and an offset of 300 follows it.
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    listenToPulse();
    update();
}

qreal MeetingAudioStage::maxOffset() const
{
    // Content shorter than the widget would give a negative limit; zero keeps it unscrolled and
    // the clamp's bounds in order.
    return std::max<qreal>(0, meetingAudioGeometry(width(), int(m_tiles.size()), labelLineHeight()).contentHeight - height());
}

void MeetingAudioStage::listenToPulse()
{
    const bool anySpeaking =
        std::any_of(m_tiles.cbegin(), m_tiles.cend(), [](const MeetingStageTile &tile) { return tile.speaking; });
    MeetingSpeakingPulse::repaintWhile(anySpeaking, m_pulse, this, m_pulseListening);
}

void MeetingAudioStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can change the layout and a new height the visible part, so the old offset may
    // lie past the end.
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
}

void MeetingAudioStage::wheelEvent(QWheelEvent *event)
{
    // Touchpads report pixels, which are used as they are. An ordinary wheel reports only an
    // angle, 120 for a usual notch, which becomes 60 pixels.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
    const qreal next = std::clamp(m_offset - delta.y(), 0.0, maxOffset());
    // Accepted only if the view moved, so at either end the event goes on to the parent widget.
    event->setAccepted(next != m_offset);
    if (next != m_offset) {
        m_offset = next;
        update();
    }
}

void MeetingAudioStage::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MeetingAudioGeometry geometry = meetingAudioGeometry(width(), int(m_tiles.size()), labelLineHeight());
    const qreal radius = geometry.avatarRadius;
    const qreal glyph = meetingStageIsWide(width()) ? 52 : 44;
    // Without a pulse the ring is drawn in its resting state.
    const qreal t = m_pulse ? m_pulse->value() : 0;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const MeetingStageTile &tile = m_tiles[i];
        const QRectF entry = geometry.entries[i].translated(0, -m_offset);
        // Skips entries outside the area to repaint. The margin is needed because the ring and its
        // glow reach beyond the entry, whose top is also the avatar's top.
        if (!entry.adjusted(-24, -24, 24, 24).intersects(event->rect()))
            continue;
        const QRectF avatar(entry.center().x() - radius, entry.top(), 2 * radius, 2 * radius);
        if (tile.speaking) {
            // At t = 0 the ring is 6 wider than the avatar, opaque and 2 thick; at t = 1 it is 16
            // wider, at 38 percent opacity and 4.2 thick.
            const qreal diameter = 2 * radius + 6 + 10 * t;
            const QRectF ring(avatar.center() - QPointF(diameter / 2, diameter / 2), QSizeF(diameter, diameter));
            paint::glow(painter, ring, diameter / 2, 0.2 + 0.3 * t, 8 + 10 * t, 0);
            QColor colour = C::speaking();
            colour.setAlphaF(1.0 - 0.62 * t);
            paint::frame(painter, ring, diameter / 2, colour, 2 + 2.2 * t);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(C::placeholder());
        painter.drawEllipse(avatar);
        design::paintIcon(painter, avatar, design::Icon::person, C::white(0.54), glyph);

        // Badges in a column at the avatar's top right.
        qreal badgeTop = avatar.top();
        const auto badge = [&](const QString &text, const QColor &background) {
            const design::TextStyle style = S::speakingPillOnVideo().withSize(11);
            const qreal height = style.lineHeight() + 4;
            const qreal bottom = paint::badgeAbove(painter, QPointF(avatar.right() - 24, badgeTop + height), text, style,
                                                   background);
            // Moves the start for the next badge, with a gap of 2. A raised hand therefore takes
            // the first place when the participant is silent and follows the speaking badge
            // otherwise.
            badgeTop = bottom + height + 2;
        };
        if (tile.speaking)
            badge(paint::speakingText(), C::speakingBadge());
        if (tile.handRaised)
            badge(paint::handText(), C::handBadge());

        const qreal line = labelLineHeight();
        const QRectF label(entry.left(), avatar.bottom() + 8, entry.width(), 2 * line);
        const int lines = paintTwoLines(painter, label, paint::nameLine(tile, true), S::memberRowName());
        // Placed by the lines actually used: with a line height of 20 the microphone sits 22 below
        // the label's top for a short name and 42 for a wrapped one.
        design::paintIcon(painter, QRectF(entry.center().x() - 8, label.top() + lines * line + 2, 16, 16),
                          tile.micOn ? design::Icon::mic : design::Icon::micOff, C::white(0.7), 16);
    }
}

} // namespace velmora::meeting
