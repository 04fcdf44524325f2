/*
 * Wraps, measures and draws plain text in one text style through QTextLayout. Size, line count,
 * cut test and painting share one layout routine, so what is measured at a width agrees with what
 * is painted at it. No layout is kept between calls: each query wraps the text again. The free
 * function at the end works apart from the class and elides a single line by font metrics.
 */
#include "design_system/utils/styled_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace velmora::design {

struct StyledText::Layout
{
    // Offsets count from the start of the text after newlines were replaced; that swap is one
    // character for one, so they fit m_text too.
    struct Line
    {
        int start = 0;
        int length = 0;
        qreal width = 0;
    };
    QList<Line> lines;
    bool cut = false;
    qreal widest = 0;
};

StyledText::StyledText(QString text, TextStyle style, int maxLines, Qt::Alignment alignment)
    : m_text(std::move(text))
    , m_style(std::move(style))
    , m_maxLines(maxLines)
    , m_alignment(alignment)
{
}

StyledText::Layout StyledText::layoutFor(qreal width) const
{
    Layout result;
    QString text = m_text;
    // QTextLayout breaks a line at the Unicode line separator, not at '\n'.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, m_style.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A zero or negative width is laid out as 1.
        line.setLineWidth(std::max<qreal>(1, width));
        // The line past the limit is created first and then refused, so cut is set only when text
        // remains: with a limit of 2, a text of exactly two lines ends at the invalid third line
        // and stays uncut. A limit of 0 means no limit.
        if (m_maxLines > 0 && result.lines.size() == m_maxLines) {
            result.cut = true;
            break;
        }
        result.lines.append({line.textStart(), line.textLength(), line.naturalTextWidth()});
        result.widest = std::max(result.widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return result;
}

QSizeF StyledText::sizeForWidth(qreal width) const
{
    const Layout layout = layoutFor(width);
    const int lines = std::max<qsizetype>(1, layout.lines.size());
    // A cut text claims the full width, since its last line is elided against that width and not
    // against its own wrapped length.
    const qreal widest = layout.cut ? width : std::min(width, layout.widest);
    return QSizeF(std::ceil(widest), std::ceil(lines * m_style.lineHeight()));
}

qreal StyledText::naturalWidth() const
{
    QFontMetricsF metrics(m_style.font());
    qreal widest = 0;
    for (const QString &part : m_text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(part));
    return std::ceil(widest);
}

int StyledText::lineCount(qreal width) const { return int(std::max<qsizetype>(1, layoutFor(width).lines.size())); }

bool StyledText::isCut(qreal width) const { return layoutFor(width).cut; }

void StyledText::paint(QPainter &painter, const QPointF &topLeft, qreal width) const
{
    const Layout layout = layoutFor(width);
    const QFont font = m_style.font();
    const QFontMetricsF metrics(font);
    const qreal lineHeight = m_style.lineHeight();
    // Centres the font's height in the line: with line height 24, font height 18 and ascent 14,
    // the baseline lies 3 + 14 = 17 below the line's top.
    const qreal baselineOffset = (lineHeight - metrics.height()) / 2 + metrics.ascent();
    QString text = m_text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);

    painter.save();
    painter.setFont(font);
    painter.setPen(m_style.color);
    for (qsizetype i = 0; i < layout.lines.size(); ++i) {
        const Layout::Line &line = layout.lines[i];
        QString part = text.mid(line.start, line.length);
        const bool last = i == layout.lines.size() - 1;
        // The last line of a cut text gets all the remaining text instead of its own segment, so
        // that elidedText sees the overflow.
        if (last && layout.cut)
            part = metrics.elidedText(text.mid(line.start).replace(QChar::LineSeparator, QLatin1Char(' ')),
                                      Qt::ElideRight, width);
        // Trailing blanks would count in partWidth and push centred or right-aligned text to the
        // left.
        while (part.endsWith(QChar::LineSeparator) || part.endsWith(QLatin1Char(' ')))
            part.chop(1);
        const qreal partWidth = metrics.horizontalAdvance(part);
        qreal x = topLeft.x();
        if (m_alignment & Qt::AlignHCenter)
            x += (width - partWidth) / 2;
        else if (m_alignment & Qt::AlignRight)
            x += width - partWidth;
        painter.drawText(QPointF(x, topLeft.y() + i * lineHeight + baselineOffset), part);
    }
    painter.restore();
}

QString elidedLine(const QFontMetricsF &metrics, const QString &text, qreal width)
{
    // No glyph that shows is narrower than a pixel per UTF-16 unit, so a start this long fills the width.
    const qsizetype fills = qsizetype(std::ceil(std::max<qreal>(width, 0))) + 2;
    // At width 100, fills is 102: a text of up to 102 units is measured whole, a longer one only
    // by its start.
    if (text.size() <= fills)
        return metrics.elidedText(text, Qt::ElideRight, width);
    qsizetype length = fills;
    if (text.at(length - 1).isHighSurrogate())
        --length;
    // The "…" marks the cut even where the kept start happens to fit.
    return metrics.elidedText(text.left(length) + QChar(0x2026), Qt::ElideRight, width);
}

} // namespace velmora::design
