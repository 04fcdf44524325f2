#pragma once

#include "core/navigation/page.h"
#include "l10n/app_language.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace velmora::design {
class SegmentedButton;
}

namespace velmora::settings {

// "/settings": the jump list to the main areas, the language switch, the legal documents and the
// account actions (sign out; a demonstration of deleting the account).
class SettingsHubPage : public navigation::Page
{
    Q_OBJECT
public:
    explicit SettingsHubPage(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~SettingsHubPage() override;

    void retranslate() override;

    // The language the switch shows as selected.
    l10n::AppLanguage shownLanguage();

    // The account actions, as their entries run them.
    QCoro::Task<> signOut();
    QCoro::Task<> requestAccountDeletion();

private:
    void showLanguage();

    std::optional<l10n::AppLanguage> m_language; // the last value of the setting that arrived
    design::SegmentedButton *m_languageSwitch = nullptr;
    std::vector<std::function<void()>> m_translations; // each sets one text in the active language
};

} // namespace velmora::settings
