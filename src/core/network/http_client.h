#pragma once

#include "core/network/http_interceptor.h"
#include "core/network/http_request.h"
#include "core/network/http_request_error.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace velmora::network {

class HttpTransport;

struct HttpClientOptions
{
    // Paths are appended to it ("https://api.example.com" + "/me").
    QString baseUrl;
    // From the start of a request until its connection carries it; 0 switches it off.
    std::chrono::milliseconds connectTimeout{15'000};
    // Once the request is sent: the longest wait for the response and between its pieces; 0: off.
    std::chrono::milliseconds receiveTimeout{30'000};
    // Once the request is sent: the longest a JSON or text response may take as a whole, however steadily
    // its pieces arrive; 0: off.
    std::chrono::milliseconds responseDeadline{60'000};
    // The same for byte responses (pictures, voice messages, files): ten minutes carry the largest
    // attachment (20 MB, the upload limit) at 280 kbit/s, and keep a server that drips from holding the
    // download and its "loading" for ever; 0: off.
    std::chrono::milliseconds downloadDeadline{600'000};
    // The largest JSON or text response body, far beyond anything the service sends; a larger one fails
    // as soon as its headers declare it or its bytes pass the limit, never after it has all arrived.
    qint64 maxResponseBytes = 4 * 1024 * 1024;
    // Sent with every request unless the request sets the same header.
    HttpHeaders defaultHeaders{{"Accept", "application/json"}};
    // The request's Content-Type, also on requests without a body, unless the request sets one itself or
    // its body has a type of its own (bytes carry theirs, multipart forms their boundary); empty: none.
    QByteArray contentType = "application/json";
    // GET and HEAD follow at most this many redirects; other methods receive the redirect as a failure.
    int maxRedirects = 5;

    bool operator==(const HttpClientOptions &) const = default;
};

// A successful response's body as ResponseType::json hands it back: the JSON value when the response
// says it is JSON, else the text as a JSON string; null when empty. Pure: safe on any thread.
QJsonValue decodeJsonResponse(const HttpResponse &response);

// The HTTP client: a base URL, time-outs of our own (timers from the injectable time source),
// interceptors, JSON/text/byte responses, multipart uploads streamed from files, cancellation and
// redirects that never carry the Authorization header to another origin. The requests go out through a
// transport of the network library (core/network/http_backend_library.h), made on the first request; when
// the library cannot be opened, every request fails with HttpErrorType::connectionError.
//
// Share it as a shared_ptr: every request keeps its client alive until it ends, so dropping the client
// (after a proxy change) never aborts requests under way. GUI thread only.
class HttpClient : public std::enable_shared_from_this<HttpClient>
{
public:
    static std::shared_ptr<HttpClient> create(HttpClientOptions options,
                                              QList<std::shared_ptr<HttpInterceptor>> interceptors = {});
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    const HttpClientOptions &options() const { return m_options; }
    const QList<std::shared_ptr<HttpInterceptor>> &interceptors() const { return m_interceptors; }
    QUrl baseUrl() const { return QUrl(m_options.baseUrl); }

    // The URL for a path under the base URL or an absolute http(s) URL, with the query added.
    QUrl resolve(const QString &pathOrUrl, const QUrlQuery &query = {}) const;

    // Runs the request. A status outside 200 to 299, a time-out, a cancellation, a transport failure (a
    // response cut off before its end included) or a response over the size limit throws
    // HttpRequestError.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    QCoro::Task<HttpResponse> get(QString pathOrUrl, QUrlQuery query = {});
    // The raw bytes of a path or an absolute URL (media downloads).
    QCoro::Task<HttpResponse> getBytes(QString pathOrUrl, std::shared_ptr<CancelToken> cancelToken = {});
    QCoro::Task<HttpResponse> postJson(QString path, QByteArray encodedJson);
    QCoro::Task<HttpResponse> putJson(QString path, QByteArray encodedJson);
    QCoro::Task<HttpResponse> patchJson(QString path, QByteArray encodedJson);
    QCoro::Task<HttpResponse> deleteRequest(QString path, QByteArray encodedJson = {});
    QCoro::Task<HttpResponse> upload(QString path, MultipartBody body, QByteArray method = "POST");

private:
    HttpClient(HttpClientOptions options, QList<std::shared_ptr<HttpInterceptor>> interceptors);

    QCoro::Task<HttpResponse> perform(HttpRequest request);
    HttpTransport &transport(const HttpRequest &request);

    HttpClientOptions m_options;
    QList<std::shared_ptr<HttpInterceptor>> m_interceptors;
    std::unique_ptr<HttpTransport> m_transport;
};

} // namespace velmora::network
