#include "screen_kit/failure_texts.h"

#include "core/network/api_failure.h"
#include "core/network/http_request_error.h"

using namespace Qt::StringLiterals;

namespace velmora::kit {

QString serviceErrorText(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const network::HttpRequestError &error) {
        if (error.response())
            return network::parseApiErrorMessage(error.response()->data).value_or(QString());
    } catch (...) {
    }
    return QString();
}

QString actionFailureReason(std::exception_ptr failure)
{
    if (const QString own = serviceErrorText(failure); !own.isEmpty())
        return own;
    if (!failure)
        return QStringLiteral("未知错误");
    try {
        std::rethrow_exception(failure);
    } catch (const network::HttpRequestError &error) {
        return network::toApiFailure(error).localizedMessage(true);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

QString requestErrorMessage(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const network::HttpRequestError &error) {
        if (!error.message().isEmpty())
            return error.message();
        const std::optional<int> status = error.statusCode();
        return u"网络错误 ("_s + (status ? QString::number(*status) : u"?"_s) + u')';
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return u"未知错误"_s;
}

} // namespace velmora::kit
