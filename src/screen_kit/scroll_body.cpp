/*
 * Wraps content in a frameless scroll area with clear backgrounds, so what lies behind shows
 * through; the area takes ownership of the content and is returned without a parent, for the
 * caller to place.
 */
#include "screen_kit/scroll_body.h"

#include "design_system/components/scroll_indicator.h"

#include <QScrollArea>

namespace velmora::kit {

QScrollArea *scrollBody(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // after setWidget, which turns it on
    new design::ScrollIndicator(scroll);
    return scroll;
}

} // namespace velmora::kit
