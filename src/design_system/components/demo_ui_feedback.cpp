/*
 * Builds the two notice texts and shows them in a snack bar. The text functions take the language
 * as a parameter and depend on nothing else, while the showing functions ask for the interface
 * language at each call.
 */
#include "design_system/components/demo_ui_feedback.h"

#include "design_system/components/app_snack_bar.h"
#include "design_system/utils/ui_language.h"

namespace velmora::design {

QString DemoUiFeedback::recordedText(const QString &label, bool chinese)
{
    return label + (chinese ? QStringLiteral("（演示）") : QStringLiteral(" (demo)"));
}

QString DemoUiFeedback::soonText(bool chinese)
{
    return chinese ? QStringLiteral("该能力即将开放（演示）") : QStringLiteral("This capability is coming soon (demo).");
}

void DemoUiFeedback::recorded(const QWidget *context, const QString &label)
{
    AppSnackBar::show(context, recordedText(label, isChineseUi()));
}

void DemoUiFeedback::soon(const QWidget *context) { AppSnackBar::show(context, soonText(isChineseUi())); }

} // namespace velmora::design
