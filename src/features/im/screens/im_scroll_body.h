#pragma once

#include <QScrollArea>

namespace velmora::im {

// A vertical scroll area around `content` (resized to the area's width), with no frame and no
// background of its own around or behind the content, so the page's background shows through.
QScrollArea *imScrollBody(QWidget *content);

} // namespace velmora::im
