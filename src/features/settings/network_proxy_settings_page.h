#pragma once

#include "core/navigation/page.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

class QStackedLayout;

namespace velmora::design {
class AppSwitch;
class LabeledOutlineTextField;
class PrimaryButton;
class StyledLabel;
class TextEditingController;
}

namespace velmora::settings {

// "/settings/network-proxy": the manual HTTP proxy and the switch that ignores the proxy of the
// environment. Nothing is stored until "Save & apply", which applies the rule to new connections at
// once and rebuilds the shared client.
class NetworkProxySettingsPage : public navigation::Page
{
    Q_OBJECT
public:
    explicit NetworkProxySettingsPage(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~NetworkProxySettingsPage() override;

    void retranslate() override;

    // What "Save & apply" does; nothing while the preferences have not loaded.
    QCoro::Task<> save();

    // The screen's state: the manual switch, the bypass switch and the address as typed.
    bool useCustomProxy() const;
    bool bypassSystemProxy() const;
    QString address() const;

private:
    QCoro::Task<> load();
    void showUseCustom();

    design::TextEditingController *m_address;
    QStackedLayout *m_states = nullptr; // loading, failed, form
    design::StyledLabel *m_failure = nullptr;
    design::AppSwitch *m_useCustom = nullptr;
    design::AppSwitch *m_bypass = nullptr;
    design::LabeledOutlineTextField *m_addressField = nullptr;
    design::PrimaryButton *m_saveButton = nullptr;
    std::vector<std::function<void()>> m_translations;
};

} // namespace velmora::settings
