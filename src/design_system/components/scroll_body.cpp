#include "design_system/components/scroll_body.h"

#include "design_system/components/scroll_indicator.h"

#include <QEvent>
#include <QScrollArea>

namespace velmora::design {
namespace {

// A scroll area that asks for its content's height at its width, again whenever its content's layout
// changes (a list that arrives after a load), so the sheet or dialog around it follows.
class ContentHeightScrollArea final : public QScrollArea
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
    bool hasHeightForWidth() const override { return widget() != nullptr; }
    int heightForWidth(int width) const override
    {
        const QWidget *content = widget();
        if (!content)
            return -1;
        const int inner = width - frameWidth() * 2;
        const int height = content->hasHeightForWidth() ? content->heightForWidth(inner) : content->sizeHint().height();
        return height + frameWidth() * 2;
    }
    QSize sizeHint() const override
    {
        const QSize hint = QScrollArea::sizeHint();
        const int height = heightForWidth(width() > 0 ? width() : hint.width());
        return height < 0 ? hint : QSize(hint.width(), height);
    }
};

} // namespace

QScrollArea *scrollBody(QWidget *content, ScrollBodyHeight height)
{
    QScrollArea *scroll = height == ScrollBodyHeight::content ? new ContentHeightScrollArea : new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // after setWidget, which turns it on
    new ScrollIndicator(scroll);
    return scroll;
}

} // namespace velmora::design
