#pragma once

#include <QLayout>
#include <QList>

namespace velmora::design {

// Lays its items out in lines from left to right, breaking to a new line when the next item would
// not fit the width. Items keep their size hints (never wider than the line); each line is aligned
// by `alignment` (left, centre or right) and items are aligned inside their line by `crossAlignment`
// (top, centre or bottom).
class WrapLayout : public QLayout
{
    Q_OBJECT
public:
    explicit WrapLayout(QWidget *parent = nullptr, int spacing = 0, int runSpacing = 0);
    ~WrapLayout() override;

    void setSpacing(int spacing) override;
    int spacing() const override { return m_spacing; }
    void setRunSpacing(int runSpacing);
    int runSpacing() const { return m_runSpacing; }
    void setLineAlignment(Qt::Alignment alignment);
    void setCrossAlignment(Qt::Alignment alignment);

    // The number of lines at a given width of the layout's rectangle (margins included).
    int lineCountForWidth(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays out (or only measures, when `apply` is false) inside `rect`; returns the used height.
    int doLayout(const QRect &rect, bool apply, int *lines = nullptr) const;

    QList<QLayoutItem *> m_items;
    int m_spacing;
    int m_runSpacing;
    Qt::Alignment m_lineAlignment = Qt::AlignLeft;
    Qt::Alignment m_crossAlignment = Qt::AlignVCenter;
};

} // namespace velmora::design
