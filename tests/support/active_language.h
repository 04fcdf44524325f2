#pragma once

// Switches the active language for the life of the object: the localization that texts are picked
// from, and the design system's probe that its own notices ask.

#include "design_system/utils/ui_language.h"
#include "l10n/active_localization.h"
#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"

namespace velmora::testing {

class ActiveLanguage
{
public:
    explicit ActiveLanguage(const char *tag)
        : m_before(l10n::setActiveLocalizations(lookup(tag)))
    {
        design::setChineseUiProbe([] { return l10n::isChineseActive(); });
    }
    ~ActiveLanguage()
    {
        design::setChineseUiProbe({});
        l10n::setActiveLocalizations(m_before);
    }
    ActiveLanguage(const ActiveLanguage &) = delete;
    ActiveLanguage &operator=(const ActiveLanguage &) = delete;

    void use(const char *tag) { l10n::setActiveLocalizations(lookup(tag)); }

private:
    static const l10n::AppLocalizations &lookup(const char *tag)
    {
        return l10n::lookupAppLocalizations(l10n::AppLocale::parse(QString::fromLatin1(tag)));
    }

    const l10n::AppLocalizations &m_before;
};

} // namespace velmora::testing
