#include "features/meeting/in_call/stage/meeting_stage_painting.h"

#include "features/meeting/in_call/meeting_in_call_text_styles.h"
#include "features/meeting/in_call/stage/meeting_stage_layout.h"

#include "design_system/utils/painting.h"
#include "l10n/active_localization.h"

#include <QCache>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace velmora::meeting::stage_painting {

QString nameLine(const MeetingStageTile &tile, bool hostSuffix)
{
    QString line = tile.label;
    if (hostSuffix && tile.isHost)
        line += u" · "_s + l10n::pick(u"主持人"_s, u"Host"_s);
    return line;
}

design::Icon placeholderGlyph(const MeetingStageTile &tile)
{
    return tile.isSelf && tile.camOn ? design::Icon::videocam : design::Icon::person;
}

QString speakingText()
{
    return l10n::pick(u"发言中"_s, u"Speaking"_s);
}

QString handText()
{
    return l10n::pick(u"已举手"_s, u"Hand raised"_s);
}

namespace {

void strokeFrame(QPainter &painter, const QRectF &box, qreal radius, const QColor &colour, qreal width)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, width));
    const qreal half = width / 2;
    painter.drawRoundedRect(box.adjusted(half, half, -half, -half), std::max<qreal>(0, radius - half),
                            std::max<qreal>(0, radius - half));
    painter.restore();
}

// Frames drawn once for each size and look, shared by every view that has one: the raster engine hands an
// antialiased stroke as tall as a tile to Qt's thread pool and waits for it, so a round of video frames cost
// each tile in view a stroke and a hand-off between threads; a frame kept as an image is one blend.
QCache<QString, QImage> &frameCache()
{
    static QCache<QString, QImage> cache(4 * 1024 * 1024); // cost in bytes
    return cache;
}

// Paints what `draw` draws into a box of `size` at `topLeft`: drawn once per `key` into an image of the
// frame cache, then blended.
void paintCached(QPainter &painter, const QString &key, QPointF topLeft, QSizeF size,
                 const std::function<void(QPainter &, const QRectF &)> &draw)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
    if (pixels.isEmpty())
        return;
    const QString fullKey = key + QStringLiteral("/%1x%2/%3").arg(pixels.width()).arg(pixels.height()).arg(ratio, 0, 'f', 2);
    const QImage *drawn = frameCache().object(fullKey);
    if (!drawn) {
        auto *image = new QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(ratio);
        image->fill(Qt::transparent);
        {
            QPainter onImage(image);
            onImage.setRenderHint(QPainter::Antialiasing);
            draw(onImage, QRectF(QPointF(0, 0), size));
        }
        if (!frameCache().insert(fullKey, image, image->sizeInBytes())) {
            draw(painter, QRectF(topLeft, size)); // larger than the whole cache
            return;
        }
        drawn = frameCache().object(fullKey);
    }
    painter.drawImage(topLeft, *drawn);
}

} // namespace

void frame(QPainter &painter, const QRectF &box, qreal radius, const QColor &colour, qreal width)
{
    // A pulsing frame changes its width and alpha continuously: steps of a quarter pixel and of 8 in alpha keep
    // the images it needs few.
    width = std::round(width * 4) / 4;
    QColor stepped = colour;
    stepped.setAlpha(std::min(255, int(std::lround(colour.alpha() / 8.0)) * 8));
    const QString key = QStringLiteral("frame/%1/%2/%3").arg(radius, 0, 'f', 2).arg(stepped.rgba(), 0, 16).arg(width, 0, 'f', 2);
    paintCached(painter, key, box.topLeft(), box.size(), [&](QPainter &onto, const QRectF &rect) {
        strokeFrame(onto, rect, radius, stepped, width);
    });
}

void glow(QPainter &painter, const QRectF &box, qreal radius, qreal opacity, qreal blur, qreal spread)
{
    // Blurred masks are cached by size and blur: the blur is rounded so the pulse reuses a few.
    design::paintBoxShadow(painter, box, radius,
                           {.color = design::withAlpha(InCallColors::speaking(), opacity),
                            .offset = {},
                            .blurRadius = std::round(blur),
                            .spread = spread});
}

void bottomScrim(QPainter &painter, const QRectF &box, qreal height, qreal radius)
{
    // Kept as an image like the frames: a gradient fill at every paint would cost each tile a hand-off
    // between threads.
    const QRectF band(box.left(), box.bottom() - height, box.width(), height);
    paintCached(painter, QStringLiteral("scrim/%1").arg(radius, 0, 'f', 2), band.topLeft(), band.size(),
                [radius](QPainter &onto, const QRectF &rect) {
                    QLinearGradient shade(rect.topLeft(), rect.bottomLeft());
                    shade.setColorAt(0, QColor(0, 0, 0, 0));
                    shade.setColorAt(0.45, QColor(0, 0, 0, 90));
                    shade.setColorAt(1, QColor(0, 0, 0, 160));
                    onto.setPen(Qt::NoPen);
                    onto.setBrush(shade);
                    // The band's upper corners are rounded too, where the shade is still clear.
                    onto.drawRoundedRect(rect, radius, radius);
                });
}

void elidedText(QPainter &painter, const QRectF &rect, const QString &text, const design::TextStyle &style,
                Qt::Alignment alignment)
{
    const QFont font = style.font();
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max<qreal>(0, rect.width()));
    painter.setFont(font);
    painter.setPen(style.color);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
}

qreal badgeAbove(QPainter &painter, QPointF bottomLeft, const QString &text, const design::TextStyle &style,
                 const QColor &background)
{
    const QFontMetricsF metrics(style.font());
    const QSizeF size(metrics.horizontalAdvance(text) + 16, style.lineHeight() + 4);
    const QRectF pill(QPointF(bottomLeft.x(), bottomLeft.y() - size.height()), size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(pill, 6, 6);
    elidedText(painter, pill.adjusted(8, 0, -8, 0), text, style, Qt::AlignCenter);
    return pill.top();
}

void textCard(QPainter &painter, QPointF topLeft, qreal maxWidth, const QStringList &lines,
              const QList<design::TextStyle> &styles)
{
    qreal width = 0;
    qreal height = 0;
    for (int i = 0; i < lines.size(); ++i) {
        width = std::max(width, QFontMetricsF(styles[i].font()).horizontalAdvance(lines[i]));
        height += styles[i].lineHeight();
    }
    const QRectF card(topLeft, QSizeF(std::min(width + 20, std::max<qreal>(0, maxWidth)), height + 12));
    painter.setPen(Qt::NoPen);
    painter.setBrush(design::withAlpha(Qt::black, 0.54));
    painter.drawRoundedRect(card, 8, 8);
    qreal top = card.top() + 6;
    for (int i = 0; i < lines.size(); ++i) {
        elidedText(painter, QRectF(card.left() + 10, top, card.width() - 20, styles[i].lineHeight()), lines[i], styles[i],
                   Qt::AlignLeft | Qt::AlignVCenter);
        top += styles[i].lineHeight();
    }
}

void textColumn(QPainter &painter, const QRectF &rect, const QStringList &lines, const QList<design::TextStyle> &styles)
{
    qreal height = 0;
    for (const design::TextStyle &style : styles)
        height += style.lineHeight();
    qreal top = rect.center().y() - height / 2;
    for (int i = 0; i < lines.size(); ++i) {
        elidedText(painter, QRectF(rect.left(), top, rect.width(), styles[i].lineHeight()), lines[i], styles[i],
                   Qt::AlignLeft | Qt::AlignVCenter);
        top += styles[i].lineHeight();
    }
}

} // namespace velmora::meeting::stage_painting
