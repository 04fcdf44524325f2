/*
 * Checks the path from a platform language tag to the text on screen. A tag is parsed into an
 * AppLocale, the stored setting and the platform's list are resolved to one supported locale, and
 * that locale selects the localization object whose language pick() follows. Most tests run a
 * table of cases and attach the input to the failure message, since a failed EXPECT does not stop
 * the loop. The active localization is shared state, so the test that changes it puts the earlier
 * one back.
 */
#include "l10n/active_localization.h"
#include "l10n/app_language.h"
#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <optional>

using namespace velmora::l10n;
using namespace Qt::StringLiterals;

namespace {

AppLocale locale(const char *tag)
{
    return AppLocale::parse(QString::fromLatin1(tag));
}

// Keeps the given order, which matters to the callers: the platform list is a list of preferences.
QList<AppLocale> locales(std::initializer_list<const char *> tags)
{
    QList<AppLocale> list;
    for (const char *tag : tags)
        list.append(locale(tag));
    return list;
}

TEST(AppLocaleTest, ParsesPlatformTagsIntoLanguageScriptAndCountry)
{
    struct Case
    {
        const char *tag;
        const char *language;
        const char *script;
        const char *country;
        const char *text;
    };
    // Hyphen and underscore both separate parts, and letter case is normalized: zh_hans_cn becomes
    // zh_Hans_CN. A codeset after the dot, a modifier after the at sign and a -u- extension are
    // dropped. A country may be numeric, as in es-419, and an empty tag leaves each part empty.
    const Case cases[] = {
        {"zh", "zh", "", "", "zh"},
        {"zh-Hant-TW", "zh", "Hant", "TW", "zh_Hant_TW"},
        {"zh_hans_cn", "zh", "Hans", "CN", "zh_Hans_CN"},
        {"en-US", "en", "", "US", "en_US"},
        {"EN", "en", "", "", "en"},
        {"fr_FR.UTF-8", "fr", "", "FR", "fr_FR"},
        {"de_DE@euro", "de", "", "DE", "de_DE"},
        {"es-419", "es", "", "419", "es_419"},
        {"sr-Latn", "sr", "Latn", "", "sr_Latn"},
        {"en-US-u-ca-gregory", "en", "", "US", "en_US"},
        {"", "", "", "", ""},
    };
    for (const Case &c : cases) {
        const AppLocale parsed = locale(c.tag);
        EXPECT_EQ(parsed.languageCode, QLatin1StringView(c.language)) << c.tag;
        EXPECT_EQ(parsed.scriptCode, QLatin1StringView(c.script)) << c.tag;
        EXPECT_EQ(parsed.countryCode, QLatin1StringView(c.country)) << c.tag;
        EXPECT_EQ(parsed.toString(), QLatin1StringView(c.text)) << c.tag;
    }
}

TEST(AppLocaleTest, SupportsEnglishThenChineseWhateverTheScriptOrCountry)
{
    // The comparison includes the order, with English first.
    EXPECT_EQ(supportedAppLocales(), locales({"en", "zh"}));
    for (const char *tag : {"en", "en-GB", "zh", "zh-Hant-TW", "zh-CN"})
        EXPECT_TRUE(isSupportedAppLocale(locale(tag))) << tag;
    // Three-letter codes are not mapped to their two-letter forms, so eng and zho count as
    // unsupported.
    for (const char *tag : {"de", "fr-FR", "ja", "", "eng", "zho"})
        EXPECT_FALSE(isSupportedAppLocale(locale(tag))) << tag;
}

TEST(AppLocaleTest, ResolvesTheActiveLocaleFromTheSettingAndThePlatformLanguages)
{
    struct Case
    {
        const char *setting; // nullptr: follow the system
        std::initializer_list<const char *> platform;
        const char *expected;
    };
    // The result carries the language alone: zh-Hant-TW resolves to zh. In the list ja, de, en-AU,
    // zh the first two are skipped and en-AU decides, although zh follows. An empty list, or one
    // with no supported language, ends at en.
    const Case cases[] = {
        // Following the system: the first Chinese or English language decides.
        {nullptr, {"fr-FR", "zh-CN"}, "zh"},
        {nullptr, {"de-DE"}, "en"},
        {nullptr, {}, "en"},
        {nullptr, {"zh-Hant-TW", "en-US"}, "zh"},
        {nullptr, {"en-GB", "zh-CN"}, "en"},
        {nullptr, {"ja", "de", "en-AU", "zh"}, "en"},
        // A forced choice wins over the platform.
        {"zh", {"en-US"}, "zh"},
        {"en", {"zh-CN", "zh"}, "en"},
        {"zh", {}, "zh"},
    };
    for (const Case &c : cases) {
        // A null setting becomes an empty optional, which means no forced choice; it is not the
        // same as a locale parsed from an empty tag.
        const std::optional<AppLocale> forced = c.setting ? std::optional(locale(c.setting)) : std::nullopt;
        const AppLocale resolved = resolveAppLocale(forced, locales(c.platform));
        // The message looks at the platform list's size first, because an empty list has no first
        // element to read.
        EXPECT_EQ(resolved.toString(), QLatin1StringView(c.expected))
            << "setting " << (c.setting ? c.setting : "system") << ", platform starting "
            << (c.platform.size() ? *c.platform.begin() : "(none)");
    }
}

TEST(AppLanguageTest, HasTextFormAndStoredForm)
{
    EXPECT_EQ(toString(AppLanguage::system), u"AppLanguage.system");
    EXPECT_EQ(toString(AppLanguage::zh), u"AppLanguage.zh");
    EXPECT_EQ(toString(AppLanguage::en), u"AppLanguage.en");

    EXPECT_EQ(localeCodeFor(AppLanguage::zh), std::optional<QString>(u"zh"_s));
    EXPECT_EQ(localeCodeFor(AppLanguage::en), std::optional<QString>(u"en"_s));
    // Following the system has no code of its own; it is expressed by the absence of a stored
    // value.
    EXPECT_EQ(localeCodeFor(AppLanguage::system), std::nullopt);
}

TEST(AppLanguageTest, ReadsOnlyExactStoredCodes)
{
    struct Case
    {
        std::optional<QString> stored;
        AppLanguage expected;
    };
    // Stored codes are compared as they are, with no trimming, case folding or tag parsing, so EN,
    // zh_CN and a leading space fall back to system. The word system gets there by the same
    // fallback, not as a known code.
    const Case cases[] = {
        {u"zh"_s, AppLanguage::zh},
        {u"en"_s, AppLanguage::en},
        {std::nullopt, AppLanguage::system},
        {u""_s, AppLanguage::system},
        {u"EN"_s, AppLanguage::system},
        {u"zh_CN"_s, AppLanguage::system},
        {u" en"_s, AppLanguage::system},
        {u"de"_s, AppLanguage::system},
        {u"system"_s, AppLanguage::system},
    };
    for (const Case &c : cases)
        EXPECT_EQ(appLanguageFromLocaleCode(c.stored), c.expected) << c.stored.value_or(u"(none)"_s).toStdString();
}

TEST(AppLocalizationsTest, LooksUpByLanguageCodeAlone)
{
    EXPECT_TRUE(isChinese(lookupAppLocalizations(locale("zh"))));
    EXPECT_TRUE(isChinese(lookupAppLocalizations(locale("zh-Hant-TW"))));
    EXPECT_TRUE(isChinese(lookupAppLocalizations(locale("zh_CN"))));
    EXPECT_FALSE(isChinese(lookupAppLocalizations(locale("en"))));
    EXPECT_FALSE(isChinese(lookupAppLocalizations(locale("en-GB"))));
    // A dynamic_cast on a pointer gives null for another class, so this checks the concrete type
    // without throwing.
    EXPECT_NE(dynamic_cast<const AppLocalizationsEn *>(&lookupAppLocalizations(locale("en-US"))), nullptr);
    EXPECT_NE(dynamic_cast<const AppLocalizationsZh *>(&lookupAppLocalizations(locale("zh-Hans"))), nullptr);
}

TEST(AppLocalizationsTest, RefusesOtherLanguagesWithTheUnsupportedLocaleText)
{
    const char *const expectedStart = "AppLocalizations.delegate failed to load unsupported locale \"";
    struct Case
    {
        const char *tag;
        const char *shown;
    };
    // The message shows the locale's text form, not the tag as given: fr-CA appears as fr_CA.
    for (const Case &c : {Case{"de", "de"}, Case{"fr-CA", "fr_CA"}, Case{"", ""}}) {
        // Caught by hand because the message is inspected, which EXPECT_THROW would not allow.
        try {
            lookupAppLocalizations(locale(c.tag));
            ADD_FAILURE() << "no failure for " << c.tag;
        } catch (const UnsupportedLocaleError &error) {
            const QString text = QString::fromUtf8(error.what());
            EXPECT_TRUE(text.startsWith(QLatin1StringView(expectedStart) + QLatin1StringView(c.shown) + u"\". "_s))
                << text.toStdString();
            EXPECT_TRUE(text.endsWith(u'.')) << text.toStdString();
            // Makes sure an explanation follows the locale. For fr_CA the name, quote, dot and
            // space take 8 characters, so at least 13 more must come after them.
            EXPECT_GT(text.size(), QLatin1StringView(expectedStart).size() + 20);
        }
    }
}

TEST(ActiveLocalizationTest, PicksTheTextOfTheActiveLanguage)
{
    // The setter returns the localization that was active before; it is kept so that the last line
    // can restore it for later tests.
    const AppLocalizations &before = setActiveLocalizations(lookupAppLocalizations(locale("zh")));
    EXPECT_TRUE(isChineseActive());
    EXPECT_EQ(pick(u"登录"_s, u"Login"_s), u"登录");

    setActiveLocalizations(lookupAppLocalizations(locale("en")));
    EXPECT_FALSE(isChineseActive());
    EXPECT_EQ(pick(u"登录"_s, u"Login"_s), u"Login");
    setActiveLocalizations(before);
}

} // namespace
