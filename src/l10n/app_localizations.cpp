/*
 * Maps a locale's language code to one of two process-wide localization objects and tells the two
 * apart by type; other languages end in an exception that names the locale.
 */
#include "l10n/app_localizations.h"

namespace velmora::l10n {
namespace {

std::string unsupportedLocaleText(const AppLocale &locale)
{
    const QString text = QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                                        "This is likely an issue with the localizations generation tool. "
                                        "Please report it with a reproducible sample and the generator "
                                        "configuration that was used.")
                             .arg(locale.toString());
    return text.toStdString();
}

} // namespace

UnsupportedLocaleError::UnsupportedLocaleError(const AppLocale &locale)
    : std::runtime_error(unsupportedLocaleText(locale))
{
}

const AppLocalizations &lookupAppLocalizations(const AppLocale &locale)
{
    // Function statics keep their addresses for the whole run, so callers may hold the reference
    // and compare localizations by address, as LocalizationBinding does.
    static const AppLocalizationsEn english;
    static const AppLocalizationsZh chinese;
    if (locale.languageCode == QLatin1StringView("en"))
        return english;
    if (locale.languageCode == QLatin1StringView("zh"))
        return chinese;
    throw UnsupportedLocaleError(locale);
}

bool isChinese(const AppLocalizations &localizations)
{
    // The pointer form yields null for another type, where a reference cast would throw.
    return dynamic_cast<const AppLocalizationsZh *>(&localizations) != nullptr;
}

} // namespace velmora::l10n
