/*
 * Connects the localization provider to the process-wide active localization. The constructor
 * saves the active one, installs the probe and the translator, then subscribes; the callback
 * switches and signals, and the destructor undoes these steps.
 */
#include "l10n/localization_binding.h"

#include "l10n/active_localization.h"
#include "l10n/locale_settings.h"
#include "l10n/toolkit_texts.h"

#include "design_system/utils/ui_language.h"

#include <QCoreApplication>

namespace velmora::l10n {

LocalizationBinding::LocalizationBinding(state::ProviderContainer &container, QObject *parent)
    : QObject(parent)
    , m_previous(&activeLocalizations())
    , m_toolkitTexts(new ToolkitTexts(this))
{
    design::setChineseUiProbe([] { return isChineseActive(); });
    QCoreApplication::installTranslator(m_toolkitTexts);
    m_subscription = container.listen(
        appLocalizationsProvider,
        [this](const AppLocalizations *localizations) {
            // Comparing addresses is enough to skip an update that keeps the language, such as
            // en_US to en_GB.
            if (!localizations || localizations == &activeLocalizations())
                return;
            // The toolkit's dialogs opened from now on speak the new language (ToolkitTexts reads it as
            // they ask); pages follow languageChanged().
            setActiveLocalizations(*localizations);
            // Sent after the switch, because slots pick their texts by the active localization.
            Q_EMIT languageChanged();
        },
        {.fireImmediately = true});
}

LocalizationBinding::~LocalizationBinding()
{
    // Cancelled first, so that no later update overwrites the localization restored below.
    m_subscription.cancel();
    QCoreApplication::removeTranslator(m_toolkitTexts);
    design::setChineseUiProbe({});
    setActiveLocalizations(*m_previous);
}

} // namespace velmora::l10n
