#pragma once

#include <QString>

#include <optional>

namespace velmora::l10n {

// The user's language choice. `system` follows the platform's preferred languages.
enum class AppLanguage { system, zh, en };

// "AppLanguage.system", "AppLanguage.zh", "AppLanguage.en".
QString toString(AppLanguage language);

// The stored form under "locale_code": "zh" and "en"; none for `system` (the key is removed).
std::optional<QString> localeCodeFor(AppLanguage language);
// The choice a stored "locale_code" stands for: exactly "zh" or "en"; anything else (an upper-case
// "EN", another language, nothing) is `system`.
AppLanguage appLanguageFromLocaleCode(const std::optional<QString> &code);

} // namespace velmora::l10n
