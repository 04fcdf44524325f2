/*
 * Parses language tags into language, script and country, and picks a locale the application
 * supports. systemPreferredLocales() yields the parsed tags in the platform's order, and
 * resolveAppLocale() takes the first supported one from such a list. Support is decided by the
 * language code alone.
 */
#include "l10n/app_locale.h"

#include <QLocale>

namespace velmora::l10n {
namespace {

// Accepts ASCII letters only and rejects empty text; the caller checks the length.
bool isAlpha(QStringView text)
{
    for (QChar c : text) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return !text.isEmpty();
}

bool isDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !text.isEmpty();
}

const AppLocale &englishLocale()
{
    static const AppLocale locale{QStringLiteral("en"), {}, {}};
    return locale;
}

const AppLocale &chineseLocale()
{
    static const AppLocale locale{QStringLiteral("zh"), {}, {}};
    return locale;
}

} // namespace

AppLocale AppLocale::parse(QStringView tag)
{
    // Encoding and modifier of POSIX names ("zh_CN.UTF-8@pinyin") are not part of the locale.
    const qsizetype end = tag.indexOf(u'.');
    QStringView rest = end >= 0 ? tag.first(end) : tag;
    // Searched after the dot is cut, so a name without an encoding, such as "de_DE@euro", loses
    // its modifier too.
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0)
        rest = rest.first(at);

    const QString subtags = rest.toString().replace(u'_', u'-');
    AppLocale locale;
    bool first = true;
    // The first part becomes the language unchecked; later ones are told apart by length and
    // characters. "zh-hant-tw" gives zh, then Hant (four letters), then TW (two letters). Empty
    // input leaves all three codes empty.
    for (QStringView part : QStringView(subtags).tokenize(u'-', Qt::SkipEmptyParts)) {
        if (first) {
            locale.languageCode = part.toString().toLower();
            // A script counts only before the country: in "zh_CN_Hant" the last part matches
            // neither branch and is dropped.
            first = false;
        } else if (locale.scriptCode.isEmpty() && locale.countryCode.isEmpty() && part.size() == 4
                   && isAlpha(part)) {
            locale.scriptCode = part.first(1).toString().toUpper() + part.sliced(1).toString().toLower();
        } else if (locale.countryCode.isEmpty()
                   && ((part.size() == 2 && isAlpha(part)) || (part.size() == 3 && isDigits(part)))) {
            locale.countryCode = part.toString().toUpper();
        } else {
            // The first part that does not fit ends the parse, so in "de-1996-AT" the country is
            // not reached.
            break;
        }
    }
    return locale;
}

QString AppLocale::toString() const
{
    QString text = languageCode;
    if (!scriptCode.isEmpty())
        text += u'_' + scriptCode;
    if (!countryCode.isEmpty())
        text += u'_' + countryCode;
    return text;
}

QList<AppLocale> supportedAppLocales()
{
    return {englishLocale(), chineseLocale()};
}

bool isSupportedAppLocale(const AppLocale &locale)
{
    return locale.languageCode == QLatin1StringView("en") || locale.languageCode == QLatin1StringView("zh");
}

AppLocale resolveAppLocale(const std::optional<AppLocale> &forced, const QList<AppLocale> &preferred)
{
    // A supported forced locale is returned with its script and country, while a preferred one is
    // reduced to the plain locale: zh_Hant_TW in the list gives zh. An unsupported forced locale
    // is ignored and the list decides.
    if (forced && isSupportedAppLocale(*forced))
        return *forced;
    for (const AppLocale &locale : preferred) {
        if (isSupportedAppLocale(locale))
            return locale.languageCode == QLatin1StringView("zh") ? chineseLocale() : englishLocale();
    }
    // The fallback is English because it comes first in supportedAppLocales(); reordering that
    // list would change it.
    return supportedAppLocales().first();
}

QList<AppLocale> systemPreferredLocales()
{
    QList<AppLocale> locales;
    for (const QString &tag : QLocale::system().uiLanguages())
        locales.append(AppLocale::parse(tag));
    return locales;
}

} // namespace velmora::l10n
