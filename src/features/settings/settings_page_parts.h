#pragma once

// Pieces shared by the settings screens.

#include <QString>

class QScrollArea;
class QWidget;

namespace velmora::settings {

// A vertical scroll area without frame or background (the root canvas shows through) around `content`,
// which fills its width.
QScrollArea *makeTransparentScrollArea(QWidget *content);

// Replace the stack with a location, or push one above the screen of `context`.
void goToLocation(QWidget *context, const QString &location);
void pushLocation(QWidget *context, const QString &location);

} // namespace velmora::settings
