#pragma once

#include "features/im/application/alerts/im_notification_settings.h"

#include "core/state/consumer_scope.h"

#include <QWidget>

#include <optional>

namespace velmora::design {
class AppSwitch;
}

namespace velmora::kit {
class Tile;
}

namespace velmora::im {

// The fourth tab of the workspace: the entry to my QR code, the two alert switches (stored in the
// preferences through the notification settings) and three rows that only show a notice.
class ImWorkspaceMineTab : public QWidget
{
    Q_OBJECT
public:
    ImWorkspaceMineTab(state::ProviderContainer &container, QWidget *parent = nullptr);

    design::AppSwitch *soundSwitch() const { return m_sound; }
    design::AppSwitch *muteSwitch() const { return m_mute; }
    kit::Tile *soundRow() const { return m_soundRow; }
    // The settings shown: the last received, else the current value, else the defaults.
    ImNotificationSettings shownSettings() const;

private:
    void show(const ImNotificationSettings &settings);

    state::ProviderContainer &m_container;
    std::optional<ImNotificationSettings> m_settings;
    design::AppSwitch *m_sound = nullptr;
    design::AppSwitch *m_mute = nullptr;
    kit::Tile *m_soundRow = nullptr;
    kit::Tile *m_muteRow = nullptr;
    state::ConsumerScope m_scope; // last: ends first
};

} // namespace velmora::im
