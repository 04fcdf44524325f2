#pragma once

// The workspace's tab bar and the pager under it, which share one selected index.

#include <QStringList>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace velmora::im {

// The row of tab labels, 48 high and aligned to the start: the selected label bold in the accent colour
// over a 3-pixel indicator, the others grey. A click (or Left, Right, Home, End while focused) asks for
// another tab through the callback.
class ImWorkspaceTabBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    ImWorkspaceTabBar(const QStringList &labels, std::function<void(int)> onSelect, QWidget *parent = nullptr);

    void setSelected(int index);
    int selected() const { return m_selected; }
    QStringList labels() const { return m_labels; }
    QRect tabRect(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringList m_labels;
    std::function<void(int)> m_onSelect;
    int m_selected = 0;
};

// Pages side by side, one shown at a time. animateTo() selects at once (indexChanged) and slides the
// pages there; a horizontal drag over the pages (or a sideways wheel) follows the finger and settles on
// the neighbour when dragged past a quarter of the width.
class ImWorkspaceTabView : public QWidget
{
    Q_OBJECT
public:
    explicit ImWorkspaceTabView(const QList<QWidget *> &pages, QWidget *parent = nullptr);
    ~ImWorkspaceTabView() override;

    int currentIndex() const { return m_index; }
    int count() const { return int(m_pages.size()); }
    QWidget *page(int index) const { return m_pages.value(index); }
    void animateTo(int index);
    // The scroll position in pages (fractional while sliding).
    qreal position() const { return m_position; }
    bool isSliding() const;

Q_SIGNALS:
    void indexChanged(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setPosition(qreal position);
    void select(int index);

    QList<QWidget *> m_pages;
    int m_index = 0;
    qreal m_position = 0;
    QVariantAnimation *m_animation;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    qreal m_pressPosition = 0;
    int m_wheelAccumulated = 0;
};

} // namespace velmora::im
