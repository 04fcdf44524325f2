#pragma once

#include <QMargins>
#include <QWidget>

class QScrollArea;

namespace velmora::design {

// The frame of the sign-in screens: an optional app bar, the content limited to a maximum width and
// placed by an alignment inside a scrolling area with padding, and an optional corner view pinned
// 16 px from the right and bottom edges above the content.
class AuthPageScaffold : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QWidget *appBar = nullptr;
        int maxContentWidth = 400;
        Qt::Alignment alignment = Qt::AlignCenter;
        QMargins padding;
        QWidget *corner = nullptr;
    };

    AuthPageScaffold(QWidget *body, const Options &options, QWidget *parent = nullptr);

    QWidget *body() const { return m_body; }
    QWidget *corner() const { return m_corner; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCorner();

    QWidget *m_body;
    QWidget *m_corner;
    QScrollArea *m_scroll;
    QWidget *m_area; // below the app bar: the scroll area and the corner view
};

} // namespace velmora::design
