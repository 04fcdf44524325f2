#pragma once

#include "l10n/app_localizations.h"

#include "core/state/provider_container.h"

#include <QObject>

namespace velmora::l10n {

class ToolkitTexts;

// Keeps the process's active localization in step with appLocalizationsProvider, and makes the design
// system's texts and the toolkit's own dialogs (ToolkitTexts) follow it. The root view owns one for the life of the window and answers
// languageChanged() by calling retranslate() on every open page, so a change of the language setting
// reaches every screen without rebuilding it.
class LocalizationBinding : public QObject
{
    Q_OBJECT
public:
    explicit LocalizationBinding(state::ProviderContainer &container, QObject *parent = nullptr);
    // Restores the localization that was active before and the design system's default.
    ~LocalizationBinding() override;

Q_SIGNALS:
    // The active localization has changed; texts picked before are stale.
    void languageChanged();

private:
    const AppLocalizations *m_previous;
    ToolkitTexts *m_toolkitTexts;
    state::Subscription m_subscription;
};

} // namespace velmora::l10n
