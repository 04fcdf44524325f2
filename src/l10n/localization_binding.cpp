#include "l10n/localization_binding.h"

#include "l10n/active_localization.h"
#include "l10n/locale_settings.h"

#include "design_system/utils/ui_language.h"

namespace velmora::l10n {

LocalizationBinding::LocalizationBinding(state::ProviderContainer &container, QObject *parent)
    : QObject(parent)
    , m_previous(&activeLocalizations())
{
    design::setChineseUiProbe([] { return isChineseActive(); });
    m_subscription = container.listen(
        appLocalizationsProvider,
        [this](const AppLocalizations *localizations) {
            if (!localizations || localizations == &activeLocalizations())
                return;
            setActiveLocalizations(*localizations);
            Q_EMIT languageChanged();
        },
        {.fireImmediately = true});
}

LocalizationBinding::~LocalizationBinding()
{
    m_subscription.cancel();
    design::setChineseUiProbe({});
    setActiveLocalizations(*m_previous);
}

} // namespace velmora::l10n
