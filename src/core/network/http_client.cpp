/*
 * Sends HTTP requests as coroutines over the backend's transport and turns the outcome into an
 * HttpResponse or a thrown HttpRequestError. The convenience methods build an HttpRequest for
 * send(), which completes the headers, resolves the URL, runs the interceptors and awaits
 * perform(). perform() runs one exchange per redirect hop under timers, a size limit and the
 * cancel token, and FinishedSignal resumes it when the exchange ends. An HttpRequestError from
 * either stage returns to send(), which logs it, tells the interceptors and throws it on. The
 * client must be owned by a shared_ptr, and its transport is created by the first request that
 * needs it.
 */
#include "core/network/http_client.h"

#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"
#include "core/network/service_origin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <coroutine>
#include <utility>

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
    // Parameters and case are dropped first: "Application/Problem+JSON; charset=utf-8" becomes
    // "application/problem+json" and counts as JSON by its suffix.
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type == "application/json" || type.endsWith("+json");
}

bool isJsonWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The body as JSON when it is JSON, else as a JSON string; null when empty.
QJsonValue decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    if (body.isEmpty())
        return QJsonValue(QJsonValue::Null);
    if (isJsonContentType(contentType)) {
        QJsonParseError error;
        // An object or a list parses as it stands (a copy of a large answer costs what its reading does);
        // anything else is wrapped in a list so that scalar documents parse as well.
        const auto start = std::find_if(body.cbegin(), body.cend(), [](char c) { return !isJsonWhitespace(c); });
        if (start != body.cend() && (*start == '{' || *start == '[')) {
            const QJsonDocument document = QJsonDocument::fromJson(body, &error);
            if (error.error == QJsonParseError::NoError)
                return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        } else {
            const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
            // The size check rejects text that is a list only because of the added brackets: 5
            // becomes [5] and yields 5, while 1,2 becomes [1,2] with two elements and falls
            // through to the string below. A body of blanks gives an empty list and falls through
            // too.
            if (error.error == QJsonParseError::NoError && document.array().size() == 1)
                return document.array().at(0);
        }
    }
    // Also reached when a body labelled as JSON does not parse, so the caller still gets its text.
    return QJsonValue(QString::fromUtf8(body));
}

// Takes the wire response by value and moves its parts out, so a large body is not copied. For a
// successful bytes response data stays unset and only body carries the content.
HttpResponse responseOf(WireResponse wire, ResponseType type)
{
    HttpResponse response;
    response.status = wire.status;
    response.reason = std::move(wire.reason);
    response.headers = std::move(wire.headers);
    response.url = std::move(wire.url);
    response.body = std::move(wire.body);
    if (!isSuccess(response.status))
        response.data = decodeBody(response.body, wire.contentType); // error bodies are always decoded
    else if (type == ResponseType::json)
        response.data = decodeBody(response.body, wire.contentType);
    else if (type == ResponseType::text)
        response.data = QJsonValue(QString::fromUtf8(response.body));
    return response;
}

// Resumes the coroutine that waits for an exchange once the exchange's finished callback runs. At once,
// not on a later turn as async::OneShotResult does: a request whose task is dropped in between ends with
// its exchange, which then never calls back, whereas a queued resumption would still run.
class FinishedSignal
{
public:
    struct Awaiter
    {
        FinishedSignal &signal;
        const HttpExchange &exchange;

        // An exchange that has already finished must not suspend the coroutine, since no later
        // callback could be counted on to resume it.
        bool await_ready() const { return exchange.isFinished(); }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { signal.m_waiting = waiting; }
        void await_resume() const noexcept {}
    };

    Awaiter wait(const HttpExchange &exchange) { return Awaiter{*this, exchange}; }

    void notify()
    {
        // Taken first: the resumed coroutine may end and free this object before resume() returns.
        if (const std::coroutine_handle<> waiting = std::exchange(m_waiting, {}))
            waiting.resume();
    }

private:
    std::coroutine_handle<> m_waiting;
};

// Logs the path alone, without host or query; status is 0 when the failure came without a
// response.
void logFailure(const HttpRequestError &error)
{
    log::write(u"network", u"request_failed",
               {{QStringLiteral("method"), error.request().method},
                {QStringLiteral("path"), error.request().url.path(QUrl::FullyEncoded)},
                {QStringLiteral("type"), httpErrorTypeName(error.type())},
                {QStringLiteral("status"), error.statusCode().value_or(0)}});
}

} // namespace

// Decodes from the raw body whatever response type was asked for, so it also serves a response
// fetched as text or bytes. Without a Content-Type header a non-empty body comes back as a string.
QJsonValue decodeJsonResponse(const HttpResponse &response)
{
    return decodeBody(response.body, response.header("Content-Type").value_or(QByteArray()));
}

// send() calls shared_from_this(), which works only on a client that a shared_ptr already owns;
// creating it here guarantees that.
std::shared_ptr<HttpClient> HttpClient::create(HttpClientOptions options,
                                               QList<std::shared_ptr<HttpInterceptor>> interceptors)
{
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(options), std::move(interceptors)));
}

HttpClient::HttpClient(HttpClientOptions options, QList<std::shared_ptr<HttpInterceptor>> interceptors)
    : m_options(std::move(options))
    , m_interceptors(std::move(interceptors))
{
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
        // A "+" that belongs to a key or a value goes out as %2B: servers read a bare "+" in a query
        // as a blank.
        const auto encoded = [](QString text) { return text.replace(QLatin1Char('+'), QLatin1String("%2B")); };
        // Starts from the query already in the URL and appends to it: a key present in both
        // appears twice, nothing is replaced.
        QUrlQuery merged(url);
        for (const auto &[key, value] : query.queryItems(QUrl::FullyEncoded))
            merged.addQueryItem(encoded(key), encoded(value));
        url.setQuery(merged);
    }
    return url;
}

// The request is taken by value because the coroutine frame must own it across suspensions.
// Failures are stored and handled after the try blocks, since C++ allows no co_await inside a
// catch handler and onError() has to be awaited.
QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    // Keeps the client alive until the request ends, even if the caller lets go of it meanwhile.
    // perform() takes no reference of its own and relies on this one.
    const auto self = shared_from_this();
    // Defaults only fill gaps: a header the request already carries wins over the default of the
    // same name.
    for (const auto &[name, value] : m_options.defaultHeaders) {
        if (!request.header(name))
            request.headers.append({name, value});
    }
    // These bodies do not take the client's general content type: perform() adds the one a
    // BytesBody carries, and a multipart type has to name the boundary of its encoded body.
    const bool typedBody =
        std::holds_alternative<BytesBody>(request.body) || std::holds_alternative<MultipartBody>(request.body);
    if (!typedBody && !m_options.contentType.isEmpty() && !request.header("Content-Type"))
        request.setHeader(QByteArrayLiteral("Content-Type"), m_options.contentType);
    // Done before the interceptors so that they see the final URL. perform() reads only url, so a
    // later change to pathOrUrl or query has no effect.
    request.url = resolve(request.pathOrUrl, request.query);

    std::optional<HttpRequestError> failure;
    try {
        // Interceptors run one after another in list order, each seeing the changes of those
        // before it. The first to throw ends the loop, and nothing is sent.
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
    // Every interceptor is told, including those whose onRequest() was not reached. An exception
    // from onError() is logged and dropped, so the rest still hear of the failure and the caller
    // gets the original error.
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

HttpTransport &HttpClient::transport(const HttpRequest &request)
{
    // One transport serves all requests of the client. After a failure m_transport stays null, so
    // the next request asks httpBackend() again and can succeed if a backend has been supplied by
    // then.
    if (!m_transport) {
        QString error;
        HttpBackend *backend = httpBackend(&error);
        if (!backend)
            throw HttpRequestError(HttpErrorType::connectionError,
                                   QStringLiteral("The network library is unavailable: %1").arg(error), request);
        m_transport = backend->createTransport();
    }
    return *m_transport;
}

// Each round of the loop is one hop with its own exchange, timers and stop state, so the time-outs
// and the deadline count per hop, not over the whole redirect chain. Interceptors are not run
// again for a redirect.
QCoro::Task<HttpResponse> HttpClient::perform(HttpRequest hop)
{
    using namespace std::chrono;
    for (int redirects = 0;;) {
        // Checked on every hop because the token may have been cancelled earlier, while an
        // interceptor was awaited for instance, and the connection made further down only notices
        // a cancellation that happens after it.
        if (hop.cancelToken && hop.cancelToken->isCancelled())
            throw HttpRequestError(HttpErrorType::cancel, hop.cancelToken->reason(), hop);

        WireRequest wire{hop.method, hop.url, hop.headers, hop.body, hop.bodySink};
        // The type goes into the wire copy only; hop keeps its headers as they were, and a further
        // hop works it out afresh.
        if (const auto *bytes = std::get_if<BytesBody>(&hop.body); bytes && !hop.header("Content-Type"))
            wire.headers.append({QByteArrayLiteral("Content-Type"), bytes->contentType});

        // Our own time-outs, the size limit and the cancel token stop the exchange. The deadline and the
        // limit keep a server that drips or streams without end from holding a request and its memory;
        // an exchange stopped closes its connection, so nothing more is read.
        enum class Stop { none, connectTimeout, receiveTimeout, responseDeadline, tooLarge, cancelled };
        Stop stop = Stop::none;
        HttpExchange *running = nullptr;
        // Receiver of all the connections below, whose lambdas refer to locals of this round. The
        // cancel token can outlive the round, and destroying context cuts its connection, so a
        // later cancel cannot reach dead variables. It is declared after stop and running so that
        // it goes before them.
        QObject context;
        // Bytes responses are treated as downloads: they have no size limit unless the request
        // sets one, and they use the separate download deadline. For other types the request's own
        // limit takes precedence over the client's.
        const bool bounded = hop.responseType != ResponseType::bytes;
        const std::optional<qint64> sizeLimit =
            hop.maxResponseBytes ? hop.maxResponseBytes
                                 : (bounded ? std::optional<qint64>(m_options.maxResponseBytes) : std::nullopt);
        const std::chrono::milliseconds deadline = bounded ? m_options.responseDeadline : m_options.downloadDeadline;
        bool deadlineStarted = false;
        const std::unique_ptr<async::Timer> connectTimer = async::timeSource().createTimer();
        const std::unique_ptr<async::Timer> receiveTimer = async::timeSource().createTimer();
        const std::unique_ptr<async::Timer> deadlineTimer = async::timeSource().createTimer();
        connectTimer->setSingleShot(true);
        receiveTimer->setSingleShot(true);
        deadlineTimer->setSingleShot(true);
        const auto stopWith = [&stop, &running](Stop reason) {
            // The first reason wins: a cancel that arrives after the size limit was hit still
            // reports tooLarge. A finished exchange is left alone so that its result stands, and
            // running is null until start() has returned.
            if (stop != Stop::none || !running || running->isFinished())
                return;
            stop = reason;
            running->abort();
        };
        // Runs when the request is fully sent and again whenever response data arrives. Each call
        // restarts the receive timer, which therefore measures silence, while the deadline starts
        // only on the first call and bounds the total: a server sending one byte at a time keeps
        // resetting the former but not the latter.
        const auto receiving = [&] {
            connectTimer->stop();
            if (m_options.receiveTimeout > 0ms)
                receiveTimer->start(m_options.receiveTimeout);
            if (deadline > 0ms && !std::exchange(deadlineStarted, true))
                deadlineTimer->start(deadline);
            // The larger of the two lengths is tested. With a limit of 1000, a declared length of
            // 5000 stops the exchange before the body is read; with none declared (-1) it stops
            // once more than 1000 bytes have arrived.
            if (sizeLimit && running
                && std::max(running->declaredBodyLength(), running->bodyBytesReceived()) > *sizeLimit)
                stopWith(Stop::tooLarge);
        };
        FinishedSignal finished;
        HttpExchange::Callbacks callbacks;
        callbacks.requestSent = receiving;
        callbacks.receiving = receiving;
        // Body bytes going out prove the connection is up, so a long upload does not run into the
        // connect time-out. The receive timer waits for requestSent.
        callbacks.bodySending = [&] { connectTimer->stop(); };
        callbacks.finished = [&finished] { finished.notify(); };

        auto started = transport(hop).start(wire, std::move(callbacks));
        if (const auto *failure = std::get_if<WireFailure>(&started))
            throw HttpRequestError(failure->type, failure->message, hop);
        // Declared last so that it is destroyed first: the exchange's callbacks refer to the
        // timers, finished and the other locals above, which must outlive it.
        const std::unique_ptr<HttpExchange> exchange = std::move(std::get<std::unique_ptr<HttpExchange>>(started));
        running = exchange.get();

        QObject::connect(connectTimer.get(), &async::Timer::timeout, &context,
                         [&] { stopWith(Stop::connectTimeout); });
        QObject::connect(receiveTimer.get(), &async::Timer::timeout, &context,
                         [&] { stopWith(Stop::receiveTimeout); });
        QObject::connect(deadlineTimer.get(), &async::Timer::timeout, &context,
                         [&] { stopWith(Stop::responseDeadline); });
        if (hop.cancelToken)
            QObject::connect(hop.cancelToken.get(), &CancelToken::cancelled, &context,
                             [&] { stopWith(Stop::cancelled); });
        // A time-out of zero or less turns its timer off, here as in receiving.
        if (m_options.connectTimeout > 0ms)
            connectTimer->start(m_options.connectTimeout);

        co_await finished.wait(*exchange);
        connectTimer->stop();
        receiveTimer->stop();
        deadlineTimer->stop();

        // Looked at before the result, because an aborted exchange only yields a WireFailure that
        // cannot tell which of our own limits ended it.
        switch (stop) {
        case Stop::connectTimeout:
            throw HttpRequestError(HttpErrorType::connectionTimeout,
                                   QStringLiteral("No connection within %1 ms").arg(m_options.connectTimeout.count()),
                                   hop);
        case Stop::receiveTimeout:
            throw HttpRequestError(HttpErrorType::receiveTimeout,
                                   QStringLiteral("No response within %1 ms").arg(m_options.receiveTimeout.count()),
                                   hop);
        case Stop::responseDeadline:
            throw HttpRequestError(HttpErrorType::receiveTimeout,
                                   QStringLiteral("The response did not complete within %1 ms").arg(deadline.count()),
                                   hop);
        case Stop::tooLarge:
            throw HttpRequestError(HttpErrorType::unknown,
                                   QStringLiteral("The response is larger than the limit of %1 bytes")
                                       .arg(*sizeLimit),
                                   hop);
        case Stop::cancelled:
            throw HttpRequestError(HttpErrorType::cancel, hop.cancelToken->reason(), hop);
        case Stop::none:
            break;
        }

        auto result = exchange->result();
        if (const auto *failure = std::get_if<WireFailure>(&result))
            throw HttpRequestError(failure->type, failure->message, hop);

        HttpResponse response = responseOf(std::move(std::get<WireResponse>(result)), hop.responseType);
        const std::optional<QByteArray> location = response.header("Location");
        // Only GET and HEAD are followed, since repeating another method could repeat its effect.
        // With maxRedirects at 2, two redirects are followed; a third falls through and is thrown
        // as badResponse, like any other redirect not followed.
        if (isRedirect(response.status) && location && (hop.method == "GET" || hop.method == "HEAD")
            && redirects < m_options.maxRedirects) {
            const QUrl next = hop.url.resolved(QUrl::fromEncoded(*location));
            // A step from https to http is not followed, as it would send the request unencrypted;
            // the redirect then ends as badResponse.
            const bool downgrade = hop.url.scheme() == QLatin1String("https") && next.scheme() == QLatin1String("http");
            if ((next.scheme() == QLatin1String("http") || next.scheme() == QLatin1String("https")) && !downgrade) {
                // Credentials meant for one origin must not reach another. The header is removed
                // from hop itself, so it stays off for all later hops, even one that leads back to
                // the first origin.
                if (!isSameOrigin(next, hop.url))
                    removeHeader(hop.headers, "Authorization");
                hop.url = next;
                ++redirects;
                continue;
            }
        }
        if (!isSuccess(response.status)) {
            const QString message = QStringLiteral("The service answered %1").arg(response.status);
            // The response travels with the error, so the caller can read the status and the
            // decoded error body.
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

// The result is in the response's body, not in data, and is held in memory. A null token means
// only the client's own limits can stop the request.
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
    // A null array means no body at all, while an empty but non-null one still makes a JsonBody.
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

// The method is the caller's choice, so the same form data can go out as a POST or a PUT.
QCoro::Task<HttpResponse> HttpClient::upload(QString path, MultipartBody body, QByteArray method)
{
    HttpRequest request;
    request.method = std::move(method);
    request.pathOrUrl = std::move(path);
    request.body = std::move(body);
    return send(std::move(request));
}

} // namespace velmora::network
