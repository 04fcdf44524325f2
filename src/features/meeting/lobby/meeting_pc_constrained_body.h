#pragma once

#include <QRect>
#include <QWidget>

namespace velmora::meeting {

// The body of a lobby page (hub, pre-join, scheduling, history, ended page): on a window at least 900 px
// wide the content keeps to a column of at most `maxWidth` at the top centre, otherwise it fills the
// width. The content always takes the body's full height.
class MeetingPcConstrainedBody : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 900;

    MeetingPcConstrainedBody(QWidget *child, int maxWidth = 560, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

    // Where the content goes in a body of `size`.
    static QRect childRect(const QSize &size, int maxWidth);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
    int m_maxWidth;
};

} // namespace velmora::meeting
