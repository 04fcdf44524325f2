#pragma once

#include <QScrollArea>
#include <QStringList>

#include <functional>

namespace velmora::design {

// A horizontally scrolling row of underlined tabs, each followed by 12 of space: the tab at the
// selected index shows its label in brand blue over a 2-pixel blue underline, the others in the
// caption grey without one (every tab keeps the same height). Tapping a tab calls the tap callback
// with its index; without a callback the tabs are inert. A vertical wheel scrolls the row sideways.
// The tabs keep 24 on either side of their labels; where the row would then be wider than its view,
// that space shrinks evenly (to 8 at least) so that every label shows whole, and only past that does
// the row scroll.
class UnderlineScrollTabRow : public QScrollArea
{
    Q_OBJECT
public:
    UnderlineScrollTabRow(const QStringList &labels, int selectedIndex, std::function<void(int)> onTap,
                          QWidget *parent = nullptr);

    int count() const { return int(m_tabs.size()); }
    QWidget *tabAt(int index) const;
    bool isTabSelected(int index) const { return index == m_selected; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void fitTabs();

    QList<QWidget *> m_tabs;
    int m_selected;
};

} // namespace velmora::design
