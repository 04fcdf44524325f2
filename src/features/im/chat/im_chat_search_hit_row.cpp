/*
 * Draws one search hit whose height depends on its width. bind stores the text, the highlight
 * ranges, the time and the tap callback. After that heightForWidth, paintEvent and paintedLines
 * each go through layoutFor, so the height asked for, the pixels and the reported lines come from
 * the same line breaking. Nothing is cached: each of these calls lays the text out again from the
 * stored members. Highlight ranges count positions in the full text, while the layout may hold a
 * shortened copy.
 */
#include "features/im/chat/im_chat_search_hit_row.h"

#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <memory>
#include <vector>

namespace velmora::im {

namespace {

constexpr int kPaddingX = 16;
constexpr int kPaddingY = 10;
constexpr int kTimeGap = 4;
// More than three lines of the widest window ever hold: longer texts (a file's JSON, a long message)
// are laid out only this far.
constexpr qsizetype kMaxLaidOut = 600;

const QString kEllipsis = QStringLiteral("…");

design::TextStyle bodyStyle() { return design::currentTheme().text.bodyMedium; }
design::TextStyle timeStyle() { return design::currentTheme().text.bodySmall.withColor(QColor(design::tokens::kCaption)); }

// Turns the ranges into bold, coloured formats for a text of the given length. Ranges have to come
// in ascending order of start, because the loop ends at the first one that begins beyond the text.
QList<QTextLayout::FormatRange> formatsFor(const QList<ImTextRange> &highlights, qsizetype length)
{
    QList<QTextLayout::FormatRange> formats;
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    format.setBackground(ImChatSearchHitRow::kHighlight);
    for (const ImTextRange &range : highlights) {
        if (range.start >= length)
            break;
        // A range may run past a shortened text, so its length is clipped: with length 10, a range
        // starting at 8 with length 5 becomes 2 long.
        formats.append({range.start, int(std::min<qsizetype>(range.length, length - range.start)), format});
    }
    return formats;
}

// The text laid out at a width: how many lines it takes (at most `limit` are kept).
std::unique_ptr<QTextLayout> laidOut(const QString &text, const QList<ImTextRange> &highlights, qreal width)
{
    auto layout = std::make_unique<QTextLayout>(text, bodyStyle().font());
    // Formats go in before the lines are made, since bold characters are wider and change where
    // the lines break.
    layout->setFormats(formatsFor(highlights, text.size()));
    QTextOption option;
    // Breaks inside a word when the word alone is wider than the row, so a long link or unspaced
    // text still wraps.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    qreal y = 0;
    const qreal lineHeight = bodyStyle().lineHeight();
    // Makes every line the text needs at this width; comparing the count with kMaxLines is left to
    // layoutFor.
    while (true) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        // Lines advance by the style's line height and not by the height Qt measured, which keeps
        // the drawn lines in step with the textHeight that layoutFor computes.
        y += lineHeight;
    }
    layout->endLayout();
    return layout;
}

} // namespace

const QColor ImChatSearchHitRow::kHighlight(0xFFFFF3B0);

// The result of layoutFor: lines is at most kMaxLines, and textHeight covers the text without
// padding or the time.
struct ImChatSearchHitRow::Layout
{
    std::unique_ptr<QTextLayout> text;
    int lines = 0;
    qreal textHeight = 0;
};

ImChatSearchHitRow::ImChatSearchHitRow(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ImChatSearchHitRow::bind(const QString &text, const QList<ImTextRange> &highlights, const QString &time,
                              std::function<void()> onTap)
{
    m_text = text;
    m_highlights = highlights;
    m_time = time;
    m_onTap = std::move(onTap);
    // A new text can need another number of lines, so the parent layout has to ask for the height
    // again; update covers the case where the size stays the same.
    updateGeometry();
    update();
}

// Finds the longest beginning of the text that fits kMaxLines. It lays out at most kMaxLaidOut
// characters, cuts at the end of the last permitted line, then drops characters until the ellipsis
// fits too.
ImChatSearchHitRow::Layout ImChatSearchHitRow::layoutFor(int width) const
{
    // At least 1, so a row narrower than its two paddings still gets a positive line width. A 360
    // wide row leaves 328.
    const qreal textWidth = std::max(1, width - 2 * kPaddingX);
    QString shown = m_text.left(kMaxLaidOut);
    // The cut at kMaxLaidOut can fall inside a surrogate pair; the lone first half is dropped.
    // shown is not empty here, because it is shorter than m_text only when it holds kMaxLaidOut
    // characters.
    if (shown.size() < m_text.size() && shown.back().isHighSurrogate())
        shown.chop(1);
    // A text of 700 characters counts as cut even if its first 600 fit in three lines, and so
    // still gets its ellipsis.
    bool cut = shown.size() < m_text.size();
    auto layout = laidOut(shown, m_highlights, textWidth);
    if (layout->lineCount() > kMaxLines) {
        const QTextLine last = layout->lineAt(kMaxLines - 1);
        shown = shown.left(last.textStart() + last.textLength());
        cut = true;
    }
    if (cut) {
        // Shorten the third line until it holds the ellipsis too.
        while (!shown.isEmpty()) {
            layout = laidOut(shown + kEllipsis, m_highlights, textWidth);
            if (layout->lineCount() <= kMaxLines)
                break;
            // Removes a whole surrogate pair at once, so no half character is left before the
            // ellipsis.
            shown.chop(shown.size() >= 2 && shown.at(shown.size() - 1).isLowSurrogate() ? 2 : 1);
        }
        if (shown.isEmpty())
            layout = laidOut(kEllipsis, {}, textWidth);
    }
    Layout result;
    result.lines = layout->lineCount();
    result.textHeight = result.lines * bodyStyle().lineHeight();
    result.text = std::move(layout);
    return result;
}

QStringList ImChatSearchHitRow::paintedLines() const
{
    const Layout layout = layoutFor(width());
    QStringList lines;
    const QString text = layout.text->text();
    for (int i = 0; i < layout.lines; ++i) {
        const QTextLine line = layout.text->lineAt(i);
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    return lines;
}

int ImChatSearchHitRow::heightForWidth(int width) const
{
    const Layout layout = layoutFor(width);
    // Adds up the same parts that paintEvent stacks from top to bottom; a change to one has to be
    // made in the other. Rounding up keeps a fractional line height from clipping the time.
    return int(std::ceil(kPaddingY * 2 + layout.textHeight + kTimeGap + timeStyle().lineHeight()));
}

QSize ImChatSearchHitRow::sizeHint() const
{
    return QSize(360, heightForWidth(360));
}

void ImChatSearchHitRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Layout layout = layoutFor(width());
    painter.setPen(bodyStyle().color);
    layout.text->draw(&painter, QPointF(kPaddingX, kPaddingY));
    painter.setFont(timeStyle().font());
    painter.setPen(timeStyle().color);
    const qreal timeTop = kPaddingY + layout.textHeight + kTimeGap;
    painter.drawText(QRectF(kPaddingX, timeTop, width() - 2 * kPaddingX, timeStyle().lineHeight()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_time);
    painter.setPen(QColor(design::tokens::kHairline));
    // Half a pixel above the bottom edge is the centre of the last pixel row, so the antialiased
    // line stays one pixel thick.
    painter.drawLine(QPointF(kPaddingX, height() - 0.5), QPointF(width(), height() - 0.5));
}

void ImChatSearchHitRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the row, after dragging off it, does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void ImChatSearchHitRow::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velmora::im
