#pragma once

#include <QStyledItemDelegate>

namespace velmora::design {

// Paints a list row of a title (Qt::DisplayRole, title-small role) over a subtitle (SubtitleRole,
// body-small role), each on one line cut with an ellipsis, on a white row with a hairline below.
// Rows have a fixed height, so a list of any length lays out and paints only what is visible.
class TwoLineRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int SubtitleRole = Qt::UserRole + 1;
    static constexpr int kRowHeight = 64;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace velmora::design
