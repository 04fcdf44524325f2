#pragma once

// The notices a screen shows at the bottom of its window.

#include <QString>

#include <chrono>

class QWidget;

namespace velmora::design {
class SnackBarMessenger;
}

namespace velmora::kit {

// The toolkit's plain 4-second snackbar in the messenger above `context` (the root messenger when the
// view has none of its own).
void showPlainNotice(const QWidget *context, const QString &message);
// The standard notice (AppSnackBar).
void showNotice(const QWidget *context, const QString &message);
// The standard notice through a messenger taken earlier, for a notice that comes when the view that
// asked for it may be gone; nothing when the messenger is gone too.
void showNoticeThrough(design::SnackBarMessenger *messenger, const QString &message);
// The emphasis notice for `duration`: it carries "知道了" and stays until that action, a sideways swipe
// or the next notice.
void showEmphasisNotice(const QWidget *context, const QString &message, std::chrono::milliseconds duration);

} // namespace velmora::kit
