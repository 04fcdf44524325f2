#pragma once

// The painting the stage's views share: name lines, badges, frames and the speaking glow.

#include "features/meeting/application/room/meeting_stage_tiles.h"

#include "design_system/theme/text_style.h"
#include "design_system/utils/icons.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QStringList>

class QPainter;

namespace velmora::meeting::stage_painting {

// The tile's label (the member's name, "我" / "You" on the own tile, "#" and the id without a name), with
// " · 主持人" / " · Host" for the host when `hostSuffix`.
QString nameLine(const MeetingStageTile &tile, bool hostSuffix);
// A video camera for the own tile with its camera on, else a person.
design::Icon placeholderGlyph(const MeetingStageTile &tile);
QString speakingText();
QString handText();

// A rounded frame drawn inside `box`.
void frame(QPainter &painter, const QRectF &box, qreal radius, const QColor &colour, qreal width);
// The green glow around a speaking box.
void glow(QPainter &painter, const QRectF &box, qreal radius, qreal opacity, qreal blur, qreal spread);
// A shade that darkens the bottom `height` of a rounded `box` towards its edge, so that white text on a
// bright picture stays readable.
void bottomScrim(QPainter &painter, const QRectF &box, qreal height, qreal radius);
// One line, cut with an ellipsis.
void elidedText(QPainter &painter, const QRectF &rect, const QString &text, const design::TextStyle &style,
                Qt::Alignment alignment);
// A pill whose bottom left is `bottomLeft`; returns its top.
qreal badgeAbove(QPainter &painter, QPointF bottomLeft, const QString &text, const design::TextStyle &style,
                 const QColor &background);
// Lines on black at 54 % with radius 8, at most `maxWidth` wide.
void textCard(QPainter &painter, QPointF topLeft, qreal maxWidth, const QStringList &lines,
              const QList<design::TextStyle> &styles);
// Lines stacked and centred vertically in `rect`, each cut with an ellipsis.
void textColumn(QPainter &painter, const QRectF &rect, const QStringList &lines, const QList<design::TextStyle> &styles);

} // namespace velmora::meeting::stage_painting
