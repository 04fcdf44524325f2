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
    SnackBarSpec spec;
    spec.message = message;
    spec.look = emphasis ? SnackBarSpec::Look::emphasis : SnackBarSpec::Look::standard;
    spec.duration = options.duration.value_or(emphasis ? kEmphasisDuration : kStandardDuration);
    spec.persistent = emphasis;
    spec.actionLabel = emphasis ? QStringLiteral("知道了") : QString();
    spec.swipe = emphasis ? SnackBarSpec::Swipe::horizontal : SnackBarSpec::Swipe::down;
    messenger->showSnackBar(spec);
}

} // namespace velmora::design
