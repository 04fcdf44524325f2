#include "screen_kit/failure_texts.h"

#include "core/log/log.h"
#include "core/network/api_failure.h"

#include <QStringView>

using namespace Qt::StringLiterals;

namespace velmora::kit {
namespace {

QString unknownFailure() { return u"未知错误"_s; }

struct Words
{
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
    const int status = request.statusCode().value_or(0);
    for (const StatusWords &row : kStatusWords) {
        if (row.status == status)
            return (zh ? row.words.zh : row.words.en).toString();
    }
    // The server's trouble, a time-out, a cancel and the network, as every request says them.
    const network::ApiFailureKind kind = network::toApiFailure(request).kind;
    if ((status >= 500 && status <= 599) || kind != network::ApiFailureKind::badResponse)
        return network::ApiFailure{.kind = kind}.localizedMessage(zh);
    return std::nullopt;
}

QString networkErrorText(const network::HttpRequestError &error)
{
    const std::optional<int> status = error.statusCode();
    return u"网络错误 ("_s + (status ? QString::number(*status) : u"?"_s) + u')';
}

} // namespace

QString failureText(std::exception_ptr failure, const QString &fallback)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return fallback;
}

std::optional<network::HttpRequestError> requestFailure(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const network::HttpRequestError &error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

QString serviceErrorText(std::exception_ptr failure)
{
    const std::optional<network::HttpRequestError> request = requestFailure(failure);
    if (!request || !request->response())
        return QString();
    return network::parseApiErrorMessage(request->response()->data).value_or(QString());
}

QString actionFailureReason(std::exception_ptr failure)
{
    if (const QString own = serviceErrorText(failure); !own.isEmpty())
        return own;
    if (const std::optional<network::HttpRequestError> request = requestFailure(failure))
        return network::toApiFailure(*request).localizedMessage(true);
    return failureText(failure, unknownFailure());
}

QString requestErrorMessage(std::exception_ptr failure)
{
    if (const std::optional<network::HttpRequestError> request = requestFailure(failure))
        return request->message().isEmpty() ? networkErrorText(*request) : request->message();
    return failureText(failure, unknownFailure());
}

QString serviceTextOrStatus(std::exception_ptr failure)
{
    if (const QString own = serviceErrorText(failure); !own.trimmed().isEmpty())
        return own;
    if (const std::optional<network::HttpRequestError> request = requestFailure(failure))
        return networkErrorText(*request);
    return failureText(failure);
}

QString localizedFailureText(const l10n::AppLocalizations &localizations, std::exception_ptr failure,
                             const QString &fallback)
{
    const std::optional<network::HttpRequestError> request = requestFailure(failure);
    const std::optional<int> status = request ? request->statusCode() : std::nullopt;
    log::write(u"screen_kit", u"failureShown",
               {{u"status"_s, status ? QString::number(*status) : u"none"_s},
                {u"service"_s, serviceErrorText(failure)},
                {u"reason"_s, failureText(failure, unknownFailure())}});
    const bool zh = l10n::isChinese(localizations);
    if (request) {
        if (std::optional<QString> text = requestText(zh, *request))
            return *text;
    }
    if (!fallback.isEmpty())
        return fallback;
    return zh ? u"操作失败，请稍后重试"_s : u"Something went wrong. Try again later."_s;
}

} // namespace velmora::kit
