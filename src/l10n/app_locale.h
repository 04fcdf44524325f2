#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace velmora::l10n {

// A locale as the language rules see it: a language code with an optional script and country.
struct AppLocale
{
    QString languageCode; // lower case, "zh"
    QString scriptCode; // title case, "Hant"; empty when not given
    QString countryCode; // upper case, "TW"; empty when not given

    // Reads a platform language tag: "zh-Hant-TW", "en_US", "fr_FR.UTF-8" and the like. Subtags that
    // are neither a script nor a country (variants, extensions) are left out.
    static AppLocale parse(QStringView tag);

    // "zh", "zh_TW", "zh_Hant_TW".
    QString toString() const;

    friend bool operator==(const AppLocale &, const AppLocale &) = default;
};

// The locales the interface speaks, in this order: English, then Chinese.
QList<AppLocale> supportedAppLocales();

// True exactly for the languages "en" and "zh"; script and country do not matter.
bool isSupportedAppLocale(const AppLocale &locale);

// The locale the interface speaks. A forced locale (the user chose Chinese or English) decides when
// it is supported; otherwise the first of the platform's preferred locales whose language is Chinese
// or English, and English when none is.
AppLocale resolveAppLocale(const std::optional<AppLocale> &forced, const QList<AppLocale> &preferred);

// The platform's preferred languages, most preferred first.
QList<AppLocale> systemPreferredLocales();

} // namespace velmora::l10n
