#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace velmora::design {

class WrapLayout;

// A wrap of views (spacing 12, run spacing 12, lines start-aligned, views centred across each line)
// that is exactly as wide as the width its parent gives it. A parent that gives no width of its own
// (a sideways scrolling area, a row that sizes children to their wish) gets the width of the window
// the wrap stands in (of the screen when the wrap is a window itself), and the views wrap there. A
// wrap that no layout places (the content of a scroll area that does not resize it) sizes itself that
// way whenever it is shown or the window's width changes.
class BoundedWrap : public QWidget
{
    Q_OBJECT
public:
    explicit BoundedWrap(const QList<QWidget *> &children, int spacing = 12, int runSpacing = 12,
                         Qt::Alignment alignment = Qt::AlignLeft, Qt::Alignment crossAlignment = Qt::AlignVCenter,
                         QWidget *parent = nullptr);

    // The width the wrap asks for when its parent does not bound it.
    int unboundedWidth() const;
    int lineCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitIfUnplaced();

    WrapLayout *m_wrap;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace velmora::design
