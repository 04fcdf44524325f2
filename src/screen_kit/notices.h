#pragma once

// The notices a screen shows at the bottom of its window.

#include <QString>

class QWidget;

namespace velmora::kit {

// The toolkit's plain 4-second snackbar in the messenger above `context` (the root messenger when the
// view has none of its own).
void showPlainNotice(const QWidget *context, const QString &message);
// The standard notice (AppSnackBar).
void showNotice(const QWidget *context, const QString &message);

} // namespace velmora::kit
