#pragma once

#include "design_system/theme/text_style.h"

#include <QSizeF>
#include <QString>

class QFontMetricsF;
class QPainter;

namespace velmora::design {

// Plain text laid out in a text role: wrapped to a width, each line as high as the role's line
// height (extra leading split above and below), at most maxLines lines with an ellipsis on the last.
class StyledText
{
public:
    StyledText() = default;
    StyledText(QString text, TextStyle style, int maxLines = 0, Qt::Alignment alignment = Qt::AlignLeft);

    const QString &text() const { return m_text; }
    const TextStyle &style() const { return m_style; }
    int maxLines() const { return m_maxLines; }

    // The size of the text wrapped to `width` (its width is that of the widest line).
    QSizeF sizeForWidth(qreal width) const;
    // The width of the text on one line, unwrapped.
    qreal naturalWidth() const;
    // The number of lines that show at `width` (after the maxLines cut).
    int lineCount(qreal width) const;
    // True when the text does not fit in maxLines lines at `width`.
    bool isCut(qreal width) const;

    void paint(QPainter &painter, const QPointF &topLeft, qreal width) const;

private:
    struct Layout;
    Layout layoutFor(qreal width) const;

    QString m_text;
    TextStyle m_style;
    int m_maxLines = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

// `text` on one line at most `width` wide, cut with "…" at the end when it is wider. Laying text out
// takes time in proportion to its length, or worse (a long emoji sequence): only a start of the text
// that can fill the width is laid out (a unit per pixel), so a text of megabytes elides as fast as a
// line of it. A surrogate pair is never split.
QString elidedLine(const QFontMetricsF &metrics, const QString &text, qreal width);

} // namespace velmora::design
