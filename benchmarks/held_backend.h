#pragma once

// An HTTP backend for the widget benchmarks whose answers wait until the benchmark lets them arrive, so
// that a benchmark times the client's work on an answer and not the network.

#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::benchmarks {

// An exchange whose answer waits until arrive().
class HeldExchange : public network::HttpExchange
{
public:
    HeldExchange(Callbacks callbacks, QUrl url, QByteArray body, std::vector<HeldExchange *> &held)
        : m_callbacks(std::move(callbacks)), m_url(std::move(url)), m_body(std::move(body)), m_held(held)
    {
        m_held.push_back(this);
    }
    ~HeldExchange() override { std::erase(m_held, this); }

    bool isFinished() const override { return m_finished; }
    qint64 bodyBytesReceived() const override { return m_finished ? m_body.size() : 0; }
    qint64 declaredBodyLength() const override { return -1; }
    void abort() override
    {
        std::erase(m_held, this);
        m_aborted = true;
        QTimer::singleShot(0, &m_context, [this] { finish(); });
    }
    std::variant<network::WireResponse, network::WireFailure> result() const override
    {
        if (m_aborted)
            return network::WireFailure{network::HttpErrorType::cancel, QStringLiteral("aborted")};
        network::WireResponse response;
        response.status = 200;
        response.url = m_url;
        response.body = m_body;
        response.contentType = "application/json";
        response.headers = {{"Content-Type", "application/json"}};
        return response;
    }
    void arrive()
    {
        std::erase(m_held, this);
        finish();
    }

private:
    void finish()
    {
        m_finished = true;
        if (m_callbacks.receiving)
            m_callbacks.receiving();
        if (m_callbacks.finished)
            m_callbacks.finished(); // may delete this
    }

    Callbacks m_callbacks;
    QUrl m_url;
    QByteArray m_body;
    std::vector<HeldExchange *> &m_held;
    bool m_finished = false;
    bool m_aborted = false;
    QObject m_context;
};

// The widget benchmarks' one HTTP backend: every request is answered with the body given for the end of
// its path (answer()), or an empty object, each held until the benchmark lets it arrive.
class HeldBackend : public network::HttpBackend
{
public:
    std::unique_ptr<network::HttpTransport> createTransport() override
    {
        struct Forward : network::HttpTransport
        {
            explicit Forward(HeldBackend &to) : backend(to) {}
            std::variant<std::unique_ptr<network::HttpExchange>, network::WireFailure>
            start(const network::WireRequest &request, network::HttpExchange::Callbacks callbacks) override
            {
                return backend.start(request, std::move(callbacks));
            }
            HeldBackend &backend;
        };
        return std::make_unique<Forward>(*this);
    }
    std::unique_ptr<network::WebSocketConnection> openWebSocket(const QUrl &, const network::WebSocketLimits &,
                                                                network::WebSocketConnection::Callbacks) override
    {
        return nullptr;
    }
    void installProxyRule(std::function<QString(const QUrl &)>) override {}

    std::variant<std::unique_ptr<network::HttpExchange>, network::WireFailure>
    start(const network::WireRequest &request, network::HttpExchange::Callbacks callbacks)
    {
        QByteArray body("{}");
        for (const auto &[pathEnd, answer] : m_answers) {
            if (request.url.path().endsWith(pathEnd))
                body = answer;
        }
        return std::make_unique<HeldExchange>(std::move(callbacks), request.url, body, held);
    }
    // Requests whose path ends with `pathEnd` are answered with `body` from now on.
    void answer(const QString &pathEnd, QByteArray body)
    {
        for (auto &[known, answer] : m_answers) {
            if (known == pathEnd) {
                answer = std::move(body);
                return;
            }
        }
        m_answers.emplace_back(pathEnd, std::move(body));
    }
    // Lets every held answer arrive.
    void arriveAll()
    {
        const std::vector<HeldExchange *> now = held;
        for (HeldExchange *exchange : now) {
            if (std::find(held.begin(), held.end(), exchange) != held.end())
                exchange->arrive();
        }
    }

    std::vector<HeldExchange *> held;

private:
    std::vector<std::pair<QString, QByteArray>> m_answers;
};

// Installed as the process's backend on first use.
inline HeldBackend &heldBackend()
{
    static HeldBackend *made = [] {
        auto *b = new HeldBackend;
        network::useHttpBackend(b);
        return b;
    }();
    return *made;
}

} // namespace velmora::benchmarks
