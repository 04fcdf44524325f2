#pragma once

#include <QScrollArea>

namespace velmora::kit {

// The one scroll body of pages and sheets: a vertical scroll area around `content` (resized to the
// area's width) with the design system's thin scroll bar (design::ScrollIndicator) in place of the
// platform's, no frame and no background of its own around or behind the content, so the page's or the
// sheet's background shows through. A body that is replaced later is set with setWidget (then its
// autoFillBackground turned off again).
QScrollArea *scrollBody(QWidget *content);

} // namespace velmora::kit
