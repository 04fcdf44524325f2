#include "core/network/qt_network/qt_http_transport.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVariant>

#include <algorithm>

namespace velmora::network {
namespace {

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

// Whether the reply failed on its way (the connection closed or was reset before the body's end, the
// exchange was aborted) rather than merely carrying an error status, for which Qt sets an error too.
bool failedInTransit(const QNetworkReply &reply, int status)
{
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError)
        return false;
    if (status < 400)
        return true; // a success or a redirect carries no error of its own
    switch (error) {
    // The errors Qt derives from a status of 400 or more.
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
    case QNetworkReply::UnknownContentError:
        return false;
    default:
        return true;
    }
}

QByteArray quotedFileName(const QString &fileName)
{
    QByteArray quoted = fileName.toUtf8();
    quoted.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
    return '"' + quoted + '"';
}

// The form as a multipart body whose file parts are streamed from their files while the request is sent.
std::variant<std::unique_ptr<QHttpMultiPart>, WireFailure> multipartOf(const MultipartBody &form)
{
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const MultipartBody::Field &field : form.fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quotedFileName(field.name));
        part.setBody(field.value.toUtf8());
        multipart->append(part);
    }
    for (const MultipartBody::File &file : form.files) {
        auto *device = new QFile(file.filePath, multipart.get());
        if (!device->open(QIODevice::ReadOnly))
            return WireFailure{HttpErrorType::unknown,
                               QStringLiteral("Cannot read %1: %2").arg(file.fileName, device->errorString())};
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quotedFileName(file.name)
                                                     + "; filename=" + quotedFileName(file.fileName));
        part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
        part.setBodyDevice(device);
        multipart->append(part);
    }
    return multipart;
}

// The exchange's callbacks live in state that every connection to the reply shares: a callback may
// delete the exchange, and the connection that called it must still find its state.
struct ExchangeState
{
    HttpExchange::Callbacks callbacks;
    // The body as it arrives, moved out of the reply (whose buffer is kept small, see kReadAhead).
    QByteArray body;
    // Where a successful response's body goes instead, how much of it went there, and whether the sink
    // refused a piece (the exchange is then aborted and fails).
    BodySink sink;
    qint64 sunkBytes = 0;
    bool sinkRefused = false;
};

// How far Qt's network thread reads ahead of what this thread has taken. Unbounded, that thread reads
// a fast endless reply in a loop that does not return to its events, so an abort waited seconds (and
// gigabytes) before it closed the connection; bounded, it pauses at this much, takes the abort and
// closes the connection at once.
constexpr qint64 kReadAhead = 1024 * 1024;

// The most room a body gets before it arrives.
constexpr qint64 kReserveAtMost = 64 * 1024 * 1024;

bool isSuccessStatus(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

// Moves what the reply holds into the body, or into the sink for a successful response with one. The
// reply may count less than it holds (a compressed body: what is decoded next), so it is read until empty.
void take(ExchangeState &state, QNetworkReply &reply)
{
    for (qint64 available = reply.bytesAvailable(); available > 0; available = reply.bytesAvailable()) {
        if (state.sinkRefused) {
            reply.readAll();
            return;
        }
        if (state.sink && isSuccessStatus(reply)) {
            const QByteArray piece = reply.read(available);
            if (piece.isEmpty())
                return;
            state.sunkBytes += piece.size();
            if (!state.sink(piece)) {
                state.sinkRefused = true;
                QMetaObject::invokeMethod(&reply, &QNetworkReply::abort, Qt::QueuedConnection);
            }
            continue;
        }
        // Room for the whole declared body at once (as far as kReserveAtMost: the length is the server's
        // word): grown piece by piece, a body of megabytes was copied again and again into fresh memory,
        // whose first touch is dear. Each piece is read straight into it, not through a copy of its own.
        const QVariant declared = reply.header(QNetworkRequest::ContentLengthHeader);
        if (state.body.isEmpty() && declared.isValid() && declared.toLongLong() > available)
            state.body.reserve(std::min(declared.toLongLong(), kReserveAtMost));
        const qsizetype at = state.body.size();
        state.body.resize(at + available);
        const qint64 read = reply.read(state.body.data() + at, available);
        state.body.truncate(at + std::max<qint64>(read, 0));
        if (read <= 0)
            return;
    }
}

void call(const std::shared_ptr<ExchangeState> &state, std::function<void()> HttpExchange::Callbacks::*which)
{
    // A copy: the callback may delete the exchange and, with it, the callbacks it holds.
    if (const std::function<void()> callback = state->callbacks.*which)
        callback();
}

class QtHttpExchange : public HttpExchange
{
public:
    QtHttpExchange(QNetworkReply *reply, Callbacks callbacks, BodySink sink)
        : m_reply(reply)
        , m_state(std::make_shared<ExchangeState>(ExchangeState{std::move(callbacks), {}, std::move(sink)}))
    {
        const auto state = m_state;
        reply->setReadBufferSize(kReadAhead);
        QObject::connect(reply, &QNetworkReply::requestSent, reply, [state] { call(state, &Callbacks::requestSent); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [state] { call(state, &Callbacks::receiving); });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [state, reply] {
            take(*state, *reply);
            call(state, &Callbacks::receiving);
        });
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [state](qint64 sent, qint64) {
            if (sent > 0)
                call(state, &Callbacks::bodySending);
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [state, reply] {
            take(*state, *reply);
            call(state, &Callbacks::finished);
        });
    }

    ~QtHttpExchange() override
    {
        m_state->callbacks = {};
        // Deleting a reply that is still running aborts it.
        m_reply->deleteLater();
    }

    bool isFinished() const override { return m_reply->isFinished(); }
    qint64 bodyBytesReceived() const override
    {
        return m_state->body.size() + m_state->sunkBytes + m_reply->bytesAvailable();
    }
    qint64 declaredBodyLength() const override
    {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        return length.isValid() ? length.toLongLong() : -1;
    }

    // Queued, so that no timer or token is deleted while its own signal is being delivered.
    void abort() override { QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection); }

    std::variant<WireResponse, WireFailure> result() const override
    {
        if (m_state->sinkRefused)
            return WireFailure{HttpErrorType::unknown, QStringLiteral("The response could not be stored")};
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || failedInTransit(*m_reply, status.toInt()))
            return WireFailure{transportErrorType(m_reply->error()), m_reply->errorString()};
        WireResponse response;
        response.status = status.toInt();
        response.reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        response.headers = m_reply->rawHeaderPairs();
        response.url = m_reply->url();
        take(*m_state, *m_reply);
        response.body = m_state->body;
        response.contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        // Qt (6.4) may end a reply whose connection closed early as if its body were complete, without an
        // error; a body shorter than its declared length is caught here. A body that Qt has decompressed
        // cannot be measured against the length, nor can a chunked one, whose end Qt does not report.
        const qint64 declared = declaredBodyLength();
        const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
        const qint64 received = response.body.size() + m_state->sunkBytes;
        if (hasBody(response.status) && declared > received && (encoding.isEmpty() || encoding == "identity"))
            return WireFailure{HttpErrorType::connectionError,
                               QStringLiteral("The connection closed after %1 of %2 bytes").arg(received).arg(declared)};
        return response;
    }

private:
    // A 304 declares the length of the body it stands for, without carrying it.
    static bool hasBody(int status) { return status >= 200 && status != 204 && status != 304; }

    QNetworkReply *m_reply;
    std::shared_ptr<ExchangeState> m_state;
};

} // namespace

QtHttpTransport::QtHttpTransport()
    : m_network(std::make_unique<QNetworkAccessManager>())
{
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QtHttpTransport::~QtHttpTransport()
{
    // A client dropped while its requests run ends with its last request, from inside that reply's
    // finished signal; after an abort Qt still uses the reply once the signal returns. The manager would
    // delete its replies with it, so while any is left (each already queued for deletion by its
    // exchange) the manager goes on a later turn too.
    if (!m_network->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly).isEmpty())
        m_network.release()->deleteLater();
}

std::variant<std::unique_ptr<HttpExchange>, WireFailure> QtHttpTransport::start(const WireRequest &wire,
                                                                                HttpExchange::Callbacks callbacks)
{
    QNetworkRequest request(wire.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : wire.headers)
        request.setRawHeader(name, value);

    QNetworkReply *reply = nullptr;
    if (const auto *json = std::get_if<JsonBody>(&wire.body)) {
        reply = m_network->sendCustomRequest(request, wire.method, json->encoded);
    } else if (const auto *bytes = std::get_if<BytesBody>(&wire.body)) {
        reply = m_network->sendCustomRequest(request, wire.method, bytes->data);
    } else if (const auto *form = std::get_if<MultipartBody>(&wire.body)) {
        auto multipart = multipartOf(*form);
        if (auto *failure = std::get_if<WireFailure>(&multipart))
            return std::move(*failure);
        auto &body = std::get<std::unique_ptr<QHttpMultiPart>>(multipart);
        reply = m_network->sendCustomRequest(request, wire.method, body.get());
        body.release()->setParent(reply);
    } else {
        reply = m_network->sendCustomRequest(request, wire.method);
    }
    return std::make_unique<QtHttpExchange>(reply, std::move(callbacks), wire.bodySink);
}

} // namespace velmora::network
