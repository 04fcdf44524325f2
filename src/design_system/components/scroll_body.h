#pragma once

#include <QScrollArea>

namespace velmora::design {

// How tall a scroll body asks to be.
enum class ScrollBodyHeight {
    givenByLayout, // whatever its layout gives it (a page's or a sheet's body that takes the free room)
    content,       // its content's whole height at its width (a dialog's text), asked again when the content's
                   // layout changes: scrolling only when held lower
};

// The one scroll body of pages, sheets and dialogs: a vertical scroll area around `content` (resized to
// the area's width) with the design system's thin scroll bar (ScrollIndicator) in place of the platform's,
// no frame and no background of its own around or behind the content, so the page's, the sheet's or the
// dialog's background shows through. A body that is replaced later is set with setWidget (then its
// autoFillBackground turned off again).
QScrollArea *scrollBody(QWidget *content, ScrollBodyHeight height = ScrollBodyHeight::givenByLayout);

} // namespace velmora::design
