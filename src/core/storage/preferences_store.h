#pragma once

#include "core/storage/platform_preferences.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora::storage {

// Typed access to the foundation's own preferences (language and proxy). Holds no state of its own:
// every read goes to the loaded preferences.
class PreferencesStore
{
public:
    explicit PreferencesStore(std::shared_ptr<PlatformPreferences> preferences);

    const std::shared_ptr<PlatformPreferences> &preferences() const { return m_preferences; }

    // "zh" or "en"; none: follow the system.
    std::optional<QString> localeCode() const;
    // Stores a non-empty code; none or an empty code removes the choice.
    QCoro::Task<> setLocaleCode(std::optional<QString> code) const;

    bool clientProxyBypassSystem() const;
    bool clientProxyUseCustom() const;
    // Trimmed; empty when none is stored.
    QString clientProxyAddress() const;
    // Stores bypass, then use-custom, then the trimmed address (removed when empty), each write awaited.
    QCoro::Task<> setClientProxySettings(QString address, bool bypassSystem, bool useCustom) const;

private:
    std::shared_ptr<PlatformPreferences> m_preferences;
};

} // namespace velmora::storage
