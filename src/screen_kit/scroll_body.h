#pragma once

#include <QScrollArea>

namespace velmora::kit {

// A vertical scroll area around `content` (resized to the area's width), with no frame and no
// background of its own around or behind the content, so the page's background shows through.
QScrollArea *scrollBody(QWidget *content);

} // namespace velmora::kit
