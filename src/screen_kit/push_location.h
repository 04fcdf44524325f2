#pragma once

#include <QString>

#include <any>

class QWidget;

namespace velmora::kit {

// Pushes `location` (with the route's `extra`, when it takes one) on the router above `context`, without
// waiting for the page to close.
void pushLocation(QWidget *context, const QString &location, std::any extra = {});

} // namespace velmora::kit
