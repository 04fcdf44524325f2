/*
 * Converts the language choice to a printable name, and to its stored code and back. The two code
 * functions mirror each other: zh gives "zh" and reads back as zh, while system gives no code, and
 * no code reads back as system.
 */
#include "l10n/app_language.h"

namespace velmora::l10n {

QString toString(AppLanguage language)
{
    switch (language) {
    case AppLanguage::zh:
        return QStringLiteral("AppLanguage.zh");
    case AppLanguage::en:
        return QStringLiteral("AppLanguage.en");
    case AppLanguage::system:
        break;
    }
    return QStringLiteral("AppLanguage.system");
}

std::optional<QString> localeCodeFor(AppLanguage language)
{
    switch (language) {
    case AppLanguage::zh:
        return QStringLiteral("zh");
    case AppLanguage::en:
        return QStringLiteral("en");
    // Leaves the switch for the shared return below, which also covers a value outside the
    // enumerators.
    case AppLanguage::system:
        break;
    }
    return std::nullopt;
}

AppLanguage appLanguageFromLocaleCode(const std::optional<QString> &code)
{
    if (!code)
        return AppLanguage::system;
    if (*code == QLatin1StringView("zh"))
        return AppLanguage::zh;
    if (*code == QLatin1StringView("en"))
        return AppLanguage::en;
    return AppLanguage::system;
}

} // namespace velmora::l10n
