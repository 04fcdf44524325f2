#pragma once

#include "l10n/app_localizations.h"

#include <QString>

namespace velmora::l10n {

// The localization the interface speaks now. One per process: the localization binding keeps it in
// step with the language setting; until a binding exists, the platform's preferred languages decide.
const AppLocalizations &activeLocalizations();

// Whether the Chinese localization is active.
bool isChineseActive();

// Picks a text at its place of use: the Chinese form when the Chinese localization is active, the
// English form otherwise.
//     m_title->setText(l10n::pick(u"安全登录"_s, u"Secure Sign In"_s));
QString pick(const QString &zh, const QString &en);

// Replaces the active localization (the binding and tests). Returns the one it replaced.
const AppLocalizations &setActiveLocalizations(const AppLocalizations &localizations);

} // namespace velmora::l10n
