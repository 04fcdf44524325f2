/*
 * Switches one box layout between a column and a row of cards as the widget's width crosses
 * kSideBySideWidth. Each resize passes the new width to arrangeFor, which does its work only when
 * the direction has to change.
 */
#include "features/workspace/contracts/archive_stat_row.h"

#include <QBoxLayout>
#include <QResizeEvent>

namespace velmora::workspace {

ArchiveStatRow::ArchiveStatRow(const QList<QWidget *> &cards, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QBoxLayout(QBoxLayout::TopToBottom, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    for (QWidget *card : cards)
        m_layout->addWidget(card, 1);
}

bool ArchiveStatRow::isSideBySide() const { return m_layout->direction() == QBoxLayout::LeftToRight; }

void ArchiveStatRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeFor(event->size().width());
}

void ArchiveStatRow::arrangeFor(int width)
{
    const auto direction = width >= kSideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Stops here unless the threshold was crossed: going from 700 to 600 stays a row, from 560 to
    // 559 becomes a column.
    if (m_layout->direction() == direction)
        return;
    m_layout->setDirection(direction);
    // Equal widths side by side: the cards' own widths must not tip the shares.
    for (int i = 0; i < m_layout->count(); ++i) {
        // Ignored takes the width hints out of play, so the equal stretch of 1 decides: three
        // cards in 600 get (600 - 2 * 12) / 3 = 192 each.
        if (QWidget *card = m_layout->itemAt(i)->widget()) {
            QSizePolicy policy = card->sizePolicy();
            policy.setHorizontalPolicy(QSizePolicy::Ignored);
            card->setSizePolicy(policy);
        }
    }
    // Lays the cards out at once, then tells the parent layout that the row's size hint has
    // changed.
    m_layout->activate();
    updateGeometry();
}

} // namespace velmora::workspace
