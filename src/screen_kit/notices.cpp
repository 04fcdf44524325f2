#include "screen_kit/notices.h"

#include "design_system/components/app_snack_bar.h"
#include "design_system/components/snack_bar_messenger.h"

namespace velmora::kit {

void showPlainNotice(const QWidget *context, const QString &message)
{
    design::SnackBarMessenger *messenger = design::SnackBarMessenger::of(context);
    if (!messenger)
        messenger = design::appRootScaffoldMessengerKey().currentState();
    if (messenger)
        messenger->showPlain(message);
}

void showNotice(const QWidget *context, const QString &message) { design::AppSnackBar::show(context, message); }

} // namespace velmora::kit
