/*
 * Translates a message and a style into a SnackBarSpec and hands it to a messenger, either given
 * or found from a widget. Both entry points end in showWithMessenger(), which hides the current
 * notice before it shows the new one.
 */
#include "design_system/components/app_snack_bar.h"

#include "design_system/components/snack_bar_messenger.h"

namespace velmora::design {

void AppSnackBar::show(const QWidget *context, const QString &message, AppSnackBarOptions options)
{
    if (SnackBarMessenger *messenger = SnackBarMessenger::of(context))
        showWithMessenger(messenger, message, options);
}

void AppSnackBar::showWithMessenger(SnackBarMessenger *messenger, const QString &message, AppSnackBarOptions options)
{
    if (!messenger)
        return;
    messenger->hideCurrentSnackBar();
    const bool emphasis = options.style == AppSnackBarStyle::emphasis;
    SnackBarSpec snack;
    snack.message = message;
    snack.look = emphasis ? SnackBarSpec::Look::emphasis : SnackBarSpec::Look::standard;
    // A duration from the caller replaces the style's default, even for an emphasis notice, which
    // is also marked persistent.
    snack.duration = options.duration.value_or(emphasis ? kEmphasisDuration : kStandardDuration);
    snack.persistent = emphasis;
    snack.actionLabel = emphasis ? QStringLiteral("知道了") : QString();
    snack.swipe = emphasis ? SnackBarSpec::Swipe::horizontal : SnackBarSpec::Swipe::down;
    messenger->showSnackBar(snack);
}

} // namespace velmora::design
