/*
 * Turns a caught exception into the text a screen shows. unwrapFailure sorts the exception by type
 * into FailureParts; the public functions differ in which parts they prefer, and use nothingSaid
 * when those give no text. shownFailureText also logs the details and words status codes through
 * requestText.
 */
#include "screen_kit/failure_texts.h"

#include "core/log/log.h"
#include "core/network/api_failure.h"
#include "core/platform/platform_exception.h"
#include "l10n/active_localization.h"

#include <QJsonObject>
#include <QStringView>

using namespace Qt::StringLiterals;

namespace velmora::kit {
namespace {

// The one text of a failure that says nothing.
QString nothingSaid(bool zh, const QString &fallback)
{
    if (!fallback.isEmpty())
        return fallback;
    return zh ? u"操作失败，请稍后重试"_s : u"Something went wrong. Try again later."_s;
}

QString nothingSaid(const QString &fallback)
{
    return nothingSaid(l10n::isChineseActive(), fallback);
}

// What the failure says of itself, when that is not blank.
std::optional<QString> ownWords(const FailureParts &parts)
{
    // Blankness is judged on a trimmed copy; the text itself is returned with its spaces.
    if (parts.ownText && !parts.ownText->trimmed().isEmpty())
        return parts.ownText;
    return std::nullopt;
}

struct Words
{
    // Views onto string literals, which last for the whole program, so the table can be constexpr
    // and a QString is made just for the chosen text.
    QStringView zh;
    QStringView en;
};

constexpr Words kNotAccepted{u"请求内容无效，请检查后重试", u"The request was not accepted. Check it and try again."};

struct StatusWords
{
    int status;
    Words words;
};

constexpr StatusWords kStatusWords[] = {
    {400, kNotAccepted},
    {401, {u"登录已失效，请重新登录", u"Your session has expired. Sign in again."}},
    {403, {u"你没有权限进行此操作", u"You are not allowed to do this"}},
    {404, {u"内容不存在或已被删除", u"It does not exist or was removed"}},
    {409, {u"状态已变化，请刷新后重试", u"Something changed meanwhile. Refresh and try again."}},
    {422, kNotAccepted},
    {429, {u"操作过于频繁，请稍后再试", u"Too many requests. Try again shortly."}},
};

std::optional<QString> requestText(bool zh, const network::HttpRequestError &request)
{
    // Without a response the status is 0, which matches no row, so the failure's kind decides.
    const int status = request.statusCode().value_or(0);
    for (const StatusWords &row : kStatusWords) {
        if (row.status == status)
            return (zh ? row.words.zh : row.words.en).toString();
    }
    // The server's trouble, a time-out, a cancel and the network, as every request says them.
    const network::ApiFailureKind kind = network::toApiFailure(request).kind;
    // A 503 gets the text of its kind, as does a time-out without a status. A 418 of kind
    // badResponse gets none, and the caller goes on to its fallback.
    if ((status >= 500 && status <= 599) || kind != network::ApiFailureKind::badResponse)
        return network::ApiFailure{.kind = kind}.localizedMessage(zh);
    return std::nullopt;
}

// A body's "message" as text, trimmed: a string as it is, a number or a boolean written out.
QString bodyMessage(const QJsonValue &body)
{
    if (!body.isObject())
        return QString();
    const QJsonValue message = body.toObject().value(u"message");
    if (message.isString())
        return message.toString().trimmed();
    if (message.isDouble() || message.isBool())
        return message.toVariant().toString().trimmed();
    // Null, an array, an object or a missing "message" counts as no message.
    return QString();
}

QString networkErrorText(const network::HttpRequestError &error)
{
    const std::optional<int> status = error.statusCode();
    return u"网络错误 ("_s + (status ? QString::number(*status) : u"?"_s) + u')';
}

} // namespace

FailureParts unwrapFailure(std::exception_ptr failure)
{
    FailureParts parts;
    // Rethrowing a null exception_ptr is undefined behaviour, so this case must return first.
    if (!failure)
        return parts;
    try {
        // Rethrowing recovers the type. The first matching handler wins, so the two specific
        // handlers must stay ahead of std::exception.
        std::rethrow_exception(failure);
    } catch (const network::HttpRequestError &request) {
        // A copy, so the parts stay valid after the exception object is released.
        parts.request = request;
        if (request.response()) {
            const QString own = network::parseApiErrorMessage(request.response()->data).value_or(QString());
            if (!own.trimmed().isEmpty())
                parts.serviceText = own;
            parts.serviceMessage = bodyMessage(request.response()->data);
        }
        parts.ownText = QString::fromUtf8(request.what());
    } catch (const platform::PlatformException &plugin) {
        parts.ownText = plugin.message().isEmpty() ? plugin.code() : plugin.message();
    } catch (const std::exception &error) {
        parts.ownText = QString::fromUtf8(error.what());
    } catch (...) {
    }
    // A thrown value that is no exception arrives here with empty parts, which leads the callers
    // to their fallback.
    return parts;
}

QString failureText(std::exception_ptr failure, const QString &fallback)
{
    return ownWords(unwrapFailure(failure)).value_or(nothingSaid(fallback));
}

QString serviceTextOr(std::exception_ptr failure, const QString &prefix, const QString &fallback)
{
    const QString own = unwrapFailure(failure).serviceText;
    // The prefix goes with the service's text alone; the fallback is returned without it.
    return own.isEmpty() ? nothingSaid(fallback) : prefix + own;
}

QString serviceTextOrStatus(std::exception_ptr failure, const QString &fallback)
{
    const FailureParts parts = unwrapFailure(failure);
    if (!parts.serviceText.isEmpty())
        return parts.serviceText;
    // A failed request ends here, so the fallback serves other failures: a 502 without service
    // text reads 网络错误 (502).
    if (parts.request)
        return networkErrorText(*parts.request);
    return ownWords(parts).value_or(nothingSaid(fallback));
}

QString requestErrorMessage(std::exception_ptr failure, const QString &fallback)
{
    const FailureParts parts = unwrapFailure(failure);
    // Unlike serviceTextOrStatus, this takes the request's own message and leaves the parsed
    // service text aside.
    if (parts.request)
        return parts.request->message().isEmpty() ? networkErrorText(*parts.request) : parts.request->message();
    return ownWords(parts).value_or(nothingSaid(fallback));
}

QString actionFailureReason(std::exception_ptr failure, const QString &fallback)
{
    const FailureParts parts = unwrapFailure(failure);
    if (!parts.serviceText.isEmpty())
        return parts.serviceText;
    if (parts.request)
        return network::toApiFailure(*parts.request).localizedMessage(true);
    return ownWords(parts).value_or(nothingSaid(fallback));
}

QString shownFailureText(const l10n::AppLocalizations &localizations, std::exception_ptr failure,
                         const QString &fallback)
{
    const FailureParts parts = unwrapFailure(failure);
    const std::optional<int> status = parts.request ? parts.request->statusCode() : std::nullopt;
    log::write(u"screen_kit", u"failureShown",
               {{u"status"_s, status ? QString::number(*status) : u"none"_s},
                {u"reason"_s, parts.ownText.value_or(u"none"_s)}});
    // The language comes from the argument, not from the active localization, and is handed on to
    // requestText and nothingSaid.
    const bool zh = l10n::isChinese(localizations);
    if (parts.request) {
        // A 409 whose body holds 7 as its "message" shows "7". If the body has no message and the
        // request's own is blank, the 409 row of kStatusWords is shown.
        if (!parts.serviceMessage.isEmpty())
            return parts.serviceMessage;
        if (!parts.request->message().trimmed().isEmpty())
            return parts.request->message();
        if (std::optional<QString> text = requestText(zh, *parts.request))
            return *text;
    } else if (std::optional<QString> own = ownWords(parts)) {
        // This branch belongs to failures that are no request. A request for which no text was
        // found skips it, so its what() is not shown.
        return *own;
    }
    return nothingSaid(zh, fallback);
}

QString shownFailureText(std::exception_ptr failure, const QString &fallback)
{
    return shownFailureText(l10n::activeLocalizations(), failure, fallback);
}

} // namespace velmora::kit
