#include "screen_kit/failure_texts.h"

#include "core/network/api_failure.h"

using namespace Qt::StringLiterals;

namespace velmora::kit {
namespace {

QString unknownFailure() { return u"未知错误"_s; }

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

} // namespace velmora::kit
