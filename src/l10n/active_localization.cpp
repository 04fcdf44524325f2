/*
 * Holds the process-wide localization as one static pointer, resolved from the system's languages
 * on first use and replaced by setActiveLocalizations().
 */
#include "l10n/active_localization.h"

namespace velmora::l10n {
namespace {

// Returns a reference to the pointer itself, so callers can assign through it.
const AppLocalizations *&active()
{
    static const AppLocalizations *current = nullptr;
    return current;
}

} // namespace

const AppLocalizations &activeLocalizations()
{
    if (!active())
        active() = &lookupAppLocalizations(resolveAppLocale(std::nullopt, systemPreferredLocales()));
    return *active();
}

bool isChineseActive()
{
    return isChinese(activeLocalizations());
}

QString pick(const QString &zh, const QString &en)
{
    return isChineseActive() ? zh : en;
}

const AppLocalizations &setActiveLocalizations(const AppLocalizations &localizations)
{
    // Read before the swap; if nothing was set yet, this resolves the system's choice, so there is
    // a localization to return.
    const AppLocalizations &previous = activeLocalizations();
    // Only the address is kept, so the object must outlive its time as the active one.
    active() = &localizations;
    return previous;
}

} // namespace velmora::l10n
