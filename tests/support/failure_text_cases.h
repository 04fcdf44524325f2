#pragma once

// A table of failures and the text each gives in Chinese and in English, for the tests of what the
// screens say of a failure.

#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <gtest/gtest.h>

#include <exception>
#include <span>

namespace velmora::testing {

struct FailureTextCase
{
    const char *what;
    std::exception_ptr failure;
    QString chinese;
    QString english;
};

// Checks every case against `textOf(localizations, failure)` in both languages.
template<typename TextOf>
void expectFailureTexts(std::span<const FailureTextCase> cases, TextOf textOf)
{
    const l10n::AppLocalizations &chinese = l10n::lookupAppLocalizations(l10n::AppLocale::parse(u"zh-CN"));
    const l10n::AppLocalizations &english = l10n::lookupAppLocalizations(l10n::AppLocale::parse(u"en-US"));
    for (const FailureTextCase &c : cases) {
        EXPECT_EQ(textOf(chinese, c.failure), c.chinese) << c.what;
        EXPECT_EQ(textOf(english, c.failure), c.english) << c.what;
    }
}

} // namespace velmora::testing
