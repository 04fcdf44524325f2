/*
 * Breaks the items into lines and stacks these, with doLayout() doing the work for both measuring
 * and placing, so that the two agree. heightForWidth() and lineCountForWidth() run it without
 * touching the items; setGeometry() runs it to place them. Nothing is cached between runs, so a
 * setter only has to store its value and invalidate the layout. Items that report themselves
 * empty, such as hidden widgets, take neither room nor spacing.
 */
#include "design_system/components/wrap_layout.h"

#include <QWidget>

namespace velmora::design {

WrapLayout::WrapLayout(QWidget *parent, int spacing, int runSpacing)
    : QLayout(parent)
    , m_spacing(spacing)
    , m_runSpacing(runSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout()
{
    // The layout owns its items; deleting one does not delete the widget it holds.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void WrapLayout::setSpacing(int spacing)
{
    m_spacing = spacing;
    // Requests a new layout pass; without it the items would stay where the old spacing put them.
    invalidate();
}

void WrapLayout::setRunSpacing(int runSpacing)
{
    m_runSpacing = runSpacing;
    invalidate();
}

void WrapLayout::setLineAlignment(Qt::Alignment alignment)
{
    m_lineAlignment = alignment;
    invalidate();
}

void WrapLayout::setCrossAlignment(Qt::Alignment alignment)
{
    m_crossAlignment = alignment;
    invalidate();
}

void WrapLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *WrapLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *WrapLayout::takeAt(int index)
{
    // Qt walks a layout's items until it gets null, so an index past the end is normal. Once
    // taken, the item belongs to the caller.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int WrapLayout::lineCountForWidth(int width) const
{
    int lines = 0;
    // The height of 0 does not matter, as doLayout() reads only the width and the top edge.
    doLayout(QRect(0, 0, width, 0), false, &lines);
    return lines;
}

int WrapLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

QSize WrapLayout::sizeHint() const
{
    // Everything on one line.
    int width = 0;
    int height = 0;
    int visible = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++visible;
    }
    // Gaps lie only between visible items: three of 50 px with spacing 8 need 150 + 16 = 166.
    if (visible > 1)
        width += (visible - 1) * m_spacing;
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

QSize WrapLayout::minimumSize() const
{
    // One item per line: as wide as the widest item's minimum.
    QSize size;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void WrapLayout::setGeometry(const QRect &rect)
{
    // The base class stores the rectangle that geometry() returns.
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int WrapLayout::doLayout(const QRect &rect, bool apply, int *lineCount) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    // Margins wider than the rectangle leave a width of 0, not a negative one.
    const int maxWidth = std::max(0, area.width());

    struct Placed
    {
        QLayoutItem *item;
        QSize size;
    };
    QList<QList<Placed>> lines;
    QList<Placed> line;
    int lineWidth = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint().expandedTo(item->minimumSize()).boundedTo(item->maximumSize());
        // An item wider than the line is cut to it, even below its minimum. The height is asked
        // for afterwards because it depends on the final width.
        size.setWidth(std::min(size.width(), maxWidth));
        if (item->hasHeightForWidth())
            size.setHeight(item->heightForWidth(size.width()));
        // In a 200 px line with spacing 10, items of 90 and 90 need 190 and fit; a third of 50
        // would need 250 and starts a new line.
        const int needed = line.isEmpty() ? size.width() : lineWidth + m_spacing + size.width();
        // The first item of a line is taken whatever its width, so no line is ever empty.
        if (!line.isEmpty() && needed > maxWidth) {
            lines.append(line);
            line.clear();
            lineWidth = 0;
        }
        // Worked out again because the line may just have been cleared.
        lineWidth = line.isEmpty() ? size.width() : lineWidth + m_spacing + size.width();
        line.append({item, size});
    }
    if (!line.isEmpty())
        lines.append(line);

    int y = area.top();
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QList<Placed> &run = lines[l];
        int runWidth = 0;
        int runHeight = 0;
        for (const Placed &placed : run) {
            runWidth += placed.size.width();
            runHeight = std::max(runHeight, placed.size.height());
        }
        runWidth += int(run.size() - 1) * m_spacing;
        if (apply) {
            int x = area.left();
            // Left is the default. A run of 190 in a width of 200 moves by 5 when centred and by
            // 10 when right-aligned.
            if (m_lineAlignment & Qt::AlignHCenter)
                x += (maxWidth - runWidth) / 2;
            else if (m_lineAlignment & Qt::AlignRight)
                x += maxWidth - runWidth;
            for (const Placed &placed : run) {
                // Items lower than the tallest in their line are shifted within its height; top is
                // the default.
                int top = y;
                if (m_crossAlignment & Qt::AlignVCenter)
                    top += (runHeight - placed.size.height()) / 2;
                else if (m_crossAlignment & Qt::AlignBottom)
                    top += runHeight - placed.size.height();
                placed.item->setGeometry(QRect(QPoint(x, top), placed.size));
                x += placed.size.width() + m_spacing;
            }
        }
        y += runHeight;
        if (l + 1 < lines.size())
            y += m_runSpacing;
    }
    if (lineCount)
        *lineCount = int(lines.size());
    // Measured from the area's top, so the position of `rect` has no effect; without visible items
    // only the margins remain.
    return y - area.top() + margins.top() + margins.bottom();
}

} // namespace velmora::design
