/*
 * Forwards notices to the design system's snackbars; what differs is how the messenger is found
 * and which style is used.
 */
#include "screen_kit/notices.h"

#include "design_system/components/app_snack_bar.h"
#include "design_system/components/snack_bar_messenger.h"

namespace velmora::kit {

void showPlainNotice(const QWidget *context, const QString &message)
{
    // The context's messenger wins and the root one is only a fallback; with neither, the message
    // is dropped without a sign.
    design::SnackBarMessenger *messenger = design::SnackBarMessenger::of(context);
    if (!messenger)
        messenger = design::appRootScaffoldMessengerKey().currentState();
    if (messenger)
        messenger->showPlain(message);
}

void showNotice(const QWidget *context, const QString &message) { design::AppSnackBar::show(context, message); }

void showNoticeThrough(design::SnackBarMessenger *messenger, const QString &message)
{
    if (messenger)
        design::AppSnackBar::showWithMessenger(messenger, message);
}

void showEmphasisNotice(const QWidget *context, const QString &message, std::chrono::milliseconds duration)
{
    design::AppSnackBar::show(context, message, {.duration = duration, .style = design::AppSnackBarStyle::emphasis});
}

} // namespace velmora::kit
