#include "core/network/http_client.h"

#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/network/service_origin.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>

namespace velmora::network {
namespace {

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isJsonContentType(const QByteArray &contentType)
{
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type == "application/json" || type.endsWith("+json");
}

// The body as JSON when it is JSON, else as a JSON string; null when empty.
QJsonValue decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    if (body.isEmpty())
        return QJsonValue(QJsonValue::Null);
    if (isJsonContentType(contentType)) {
        // Wrapped in a list so that scalar documents parse as well.
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
        if (error.error == QJsonParseError::NoError && document.array().size() == 1)
            return document.array().at(0);
    }
    return QJsonValue(QString::fromUtf8(body));
}

HttpResponse readResponse(QNetworkReply *reply, ResponseType type)
{
    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    response.headers = reply->rawHeaderPairs();
    response.url = reply->url();
    response.body = reply->readAll();
    const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (!isSuccess(response.status))
        response.data = decodeBody(response.body, contentType); // error bodies are always decoded
    else if (type == ResponseType::json)
        response.data = decodeBody(response.body, contentType);
    else if (type == ResponseType::text)
        response.data = QJsonValue(QString::fromUtf8(response.body));
    return response;
}

HttpErrorType transportErrorType(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return HttpErrorType::badCertificate;
    case QNetworkReply::OperationCanceledError:
        return HttpErrorType::cancel;
    case QNetworkReply::TimeoutError:
        return HttpErrorType::connectionTimeout;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return HttpErrorType::connectionError;
    default:
        return HttpErrorType::unknown;
    }
}

QByteArray quotedFileName(const QString &fileName)
{
    QByteArray quoted = fileName.toUtf8();
    quoted.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
    return '"' + quoted + '"';
}

void logFailure(const HttpRequestError &error)
{
    log::write(u"network", u"request_failed",
               {{QStringLiteral("method"), error.request().method},
                {QStringLiteral("path"), error.request().url.path()},
                {QStringLiteral("type"), httpErrorTypeName(error.type())},
                {QStringLiteral("status"), error.statusCode().value_or(0)}});
}

} // namespace

std::shared_ptr<HttpClient> HttpClient::create(HttpClientOptions options,
                                               QList<std::shared_ptr<HttpInterceptor>> interceptors)
{
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(options), std::move(interceptors)));
}

HttpClient::HttpClient(HttpClientOptions options, QList<std::shared_ptr<HttpInterceptor>> interceptors)
    : m_options(std::move(options))
    , m_interceptors(std::move(interceptors))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    // Redirects are followed here, hop by hop, so that no hop carries the bearer token off its origin.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

QUrl HttpClient::resolve(const QString &pathOrUrl, const QUrlQuery &query) const
{
    QUrl url;
    if (pathOrUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || pathOrUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        url = QUrl(pathOrUrl);
    } else {
        QString base = m_options.baseUrl;
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        url = QUrl(base + (pathOrUrl.startsWith(QLatin1Char('/')) ? pathOrUrl : QLatin1Char('/') + pathOrUrl));
    }
    if (!query.isEmpty()) {
        QUrlQuery merged(url);
        for (const auto &[key, value] : query.queryItems(QUrl::FullyEncoded))
            merged.addQueryItem(key, value);
        url.setQuery(merged);
    }
    return url;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    const auto self = shared_from_this();
    for (const auto &[name, value] : m_options.defaultHeaders) {
        if (!request.header(name))
            request.headers.append({name, value});
    }
    if (std::holds_alternative<JsonBody>(request.body) && !request.header("Content-Type"))
        request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    request.url = resolve(request.pathOrUrl, request.query);

    std::optional<HttpRequestError> failure;
    try {
        for (const auto &interceptor : m_interceptors)
            co_await interceptor->onRequest(request);
    } catch (const HttpRequestError &error) {
        failure = error;
    } catch (const std::exception &error) {
        failure.emplace(HttpErrorType::unknown, QString::fromUtf8(error.what()), request, std::nullopt,
                        std::current_exception());
    } catch (...) {
        failure.emplace(HttpErrorType::unknown, QStringLiteral("The request was rejected"), request, std::nullopt,
                        std::current_exception());
    }
    if (!failure) {
        try {
            QCoro::Task<HttpResponse> performing = perform(request);
            co_return co_await std::move(performing);
        } catch (const HttpRequestError &error) {
            failure = error;
        }
    }
    logFailure(*failure);
    for (const auto &interceptor : m_interceptors) {
        try {
            co_await interceptor->onError(*failure);
        } catch (const std::exception &error) {
            log::write(u"network", u"interceptor_failed", {{QStringLiteral("error"), error.what()}});
        } catch (...) {
            log::write(u"network", u"interceptor_failed");
        }
    }
    throw *failure;
}

QCoro::Task<HttpResponse> HttpClient::perform(HttpRequest hop)
{
    using namespace std::chrono;
    for (int redirects = 0;;) {
        if (hop.cancelToken && hop.cancelToken->isCancelled())
            throw HttpRequestError(HttpErrorType::cancel, hop.cancelToken->reason(), hop);

        QNetworkRequest request(hop.url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const auto &[name, value] : hop.headers)
            request.setRawHeader(name, value);

        QNetworkReply *reply = nullptr;
        if (const auto *json = std::get_if<JsonBody>(&hop.body)) {
            reply = m_network->sendCustomRequest(request, hop.method, json->encoded);
        } else if (const auto *bytes = std::get_if<BytesBody>(&hop.body)) {
            if (!hop.header("Content-Type"))
                request.setHeader(QNetworkRequest::ContentTypeHeader, bytes->contentType);
            reply = m_network->sendCustomRequest(request, hop.method, bytes->data);
        } else if (const auto *form = std::get_if<MultipartBody>(&hop.body)) {
            auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
            for (const MultipartBody::Field &field : form->fields) {
                QHttpPart part;
                part.setRawHeader("Content-Disposition",
                                  "form-data; name=" + quotedFileName(field.name));
                part.setBody(field.value.toUtf8());
                multipart->append(part);
            }
            for (const MultipartBody::File &file : form->files) {
                auto *device = new QFile(file.filePath, multipart.get());
                if (!device->open(QIODevice::ReadOnly))
                    throw HttpRequestError(HttpErrorType::unknown,
                                           QStringLiteral("Cannot read %1: %2").arg(file.fileName, device->errorString()),
                                           hop);
                QHttpPart part;
                part.setRawHeader("Content-Disposition", "form-data; name=" + quotedFileName(file.name)
                                                             + "; filename=" + quotedFileName(file.fileName));
                part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
                part.setBodyDevice(device); // streamed while sending
                multipart->append(part);
            }
            reply = m_network->sendCustomRequest(request, hop.method, multipart.get());
            multipart.release()->setParent(reply);
        } else {
            reply = m_network->sendCustomRequest(request, hop.method);
        }
        const auto releaseReply = qScopeGuard([reply] { reply->deleteLater(); });

        // Our own time-outs and the cancel token stop the reply; the abort is queued so that no timer
        // or token is deleted while its own signal is being delivered.
        enum class Stop { none, connectTimeout, receiveTimeout, cancelled };
        Stop stop = Stop::none;
        QObject context;
        const std::unique_ptr<async::Timer> connectTimer = async::timeSource().createTimer();
        const std::unique_ptr<async::Timer> receiveTimer = async::timeSource().createTimer();
        connectTimer->setSingleShot(true);
        receiveTimer->setSingleShot(true);
        const auto stopWith = [&stop, reply](Stop reason) {
            if (stop != Stop::none || reply->isFinished())
                return;
            stop = reason;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        };
        const auto receiving = [&] {
            connectTimer->stop();
            if (m_options.receiveTimeout > 0ms)
                receiveTimer->start(m_options.receiveTimeout);
        };
        QObject::connect(connectTimer.get(), &async::Timer::timeout, &context,
                         [&] { stopWith(Stop::connectTimeout); });
        QObject::connect(receiveTimer.get(), &async::Timer::timeout, &context,
                         [&] { stopWith(Stop::receiveTimeout); });
        QObject::connect(reply, &QNetworkReply::requestSent, &context, receiving);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, receiving);
        QObject::connect(reply, &QNetworkReply::readyRead, &context, receiving);
        QObject::connect(reply, &QNetworkReply::uploadProgress, &context, [&](qint64 sent, qint64) {
            if (sent > 0)
                connectTimer->stop();
        });
        if (hop.cancelToken)
            QObject::connect(hop.cancelToken.get(), &CancelToken::cancelled, &context,
                             [&] { stopWith(Stop::cancelled); });
        if (m_options.connectTimeout > 0ms)
            connectTimer->start(m_options.connectTimeout);

        if (!reply->isFinished())
            co_await reply;
        connectTimer->stop();
        receiveTimer->stop();

        switch (stop) {
        case Stop::connectTimeout:
            throw HttpRequestError(HttpErrorType::connectionTimeout,
                                   QStringLiteral("No connection within %1 ms").arg(m_options.connectTimeout.count()),
                                   hop);
        case Stop::receiveTimeout:
            throw HttpRequestError(HttpErrorType::receiveTimeout,
                                   QStringLiteral("No response within %1 ms").arg(m_options.receiveTimeout.count()),
                                   hop);
        case Stop::cancelled:
            throw HttpRequestError(HttpErrorType::cancel, hop.cancelToken->reason(), hop);
        case Stop::none:
            break;
        }

        if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            throw HttpRequestError(transportErrorType(reply->error()), reply->errorString(), hop);

        HttpResponse response = readResponse(reply, hop.responseType);
        const std::optional<QByteArray> location = response.header("Location");
        if (isRedirect(response.status) && location && (hop.method == "GET" || hop.method == "HEAD")
            && redirects < m_options.maxRedirects) {
            const QUrl next = hop.url.resolved(QUrl::fromEncoded(*location));
            const bool downgrade = hop.url.scheme() == QLatin1String("https") && next.scheme() == QLatin1String("http");
            if ((next.scheme() == QLatin1String("http") || next.scheme() == QLatin1String("https")) && !downgrade) {
                if (!isSameOrigin(next, hop.url))
                    removeHeader(hop.headers, "Authorization");
                hop.url = next;
                ++redirects;
                continue;
            }
        }
        if (!isSuccess(response.status)) {
            const QString message = QStringLiteral("The service answered %1").arg(response.status);
            throw HttpRequestError(HttpErrorType::badResponse, message, hop, std::move(response));
        }
        co_return response;
    }
}

QCoro::Task<HttpResponse> HttpClient::get(QString pathOrUrl, QUrlQuery query)
{
    HttpRequest request;
    request.pathOrUrl = std::move(pathOrUrl);
    request.query = std::move(query);
    return send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::getBytes(QString pathOrUrl, std::shared_ptr<CancelToken> cancelToken)
{
    HttpRequest request;
    request.pathOrUrl = std::move(pathOrUrl);
    request.responseType = ResponseType::bytes;
    request.cancelToken = std::move(cancelToken);
    return send(std::move(request));
}

namespace {
HttpRequest jsonRequest(QByteArray method, QString path, QByteArray encodedJson)
{
    HttpRequest request;
    request.method = std::move(method);
    request.pathOrUrl = std::move(path);
    if (!encodedJson.isNull())
        request.body = JsonBody{std::move(encodedJson)};
    return request;
}
} // namespace

QCoro::Task<HttpResponse> HttpClient::postJson(QString path, QByteArray encodedJson)
{
    return send(jsonRequest(QByteArrayLiteral("POST"), std::move(path), std::move(encodedJson)));
}

QCoro::Task<HttpResponse> HttpClient::putJson(QString path, QByteArray encodedJson)
{
    return send(jsonRequest(QByteArrayLiteral("PUT"), std::move(path), std::move(encodedJson)));
}

QCoro::Task<HttpResponse> HttpClient::patchJson(QString path, QByteArray encodedJson)
{
    return send(jsonRequest(QByteArrayLiteral("PATCH"), std::move(path), std::move(encodedJson)));
}

QCoro::Task<HttpResponse> HttpClient::deleteRequest(QString path, QByteArray encodedJson)
{
    return send(jsonRequest(QByteArrayLiteral("DELETE"), std::move(path), std::move(encodedJson)));
}

QCoro::Task<HttpResponse> HttpClient::upload(QString path, MultipartBody body, QByteArray method)
{
    HttpRequest request;
    request.method = std::move(method);
    request.pathOrUrl = std::move(path);
    request.body = std::move(body);
    return send(std::move(request));
}

} // namespace velmora::network
