#pragma once

#include "l10n/app_locale.h"

#include <QString>

#include <stdexcept>

namespace velmora::l10n {

// The active localization. It carries no texts: every text stands where it is used in both languages,
// and the place of use asks which localization is active (isChineseActive(), pick()).
class AppLocalizations
{
public:
    virtual ~AppLocalizations() = default;

protected:
    AppLocalizations() = default;
    AppLocalizations(const AppLocalizations &) = default;
    AppLocalizations &operator=(const AppLocalizations &) = default;
};

class AppLocalizationsZh final : public AppLocalizations
{
};

class AppLocalizationsEn final : public AppLocalizations
{
};

// A locale that has no localization.
class UnsupportedLocaleError : public std::runtime_error
{
public:
    explicit UnsupportedLocaleError(const AppLocale &locale);
};

// The localization of a locale, by its language code alone: "en" is English and "zh" Chinese, whatever
// the script or country (Traditional Chinese of Taiwan is Chinese too). Any other language throws
// UnsupportedLocaleError. The objects live for the whole process.
const AppLocalizations &lookupAppLocalizations(const AppLocale &locale);

// Whether `localizations` is the Chinese one.
bool isChinese(const AppLocalizations &localizations);

} // namespace velmora::l10n
