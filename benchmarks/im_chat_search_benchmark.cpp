// The history search of a conversation of 100,000 messages in tools/testservice: for each page of 20
// hits, the time from the end of the debounce (the search starting) to the first paint of the hits in
// the list, over loopback. A keyword on every tenth message (a first page and five more), a type filter
// that every message matches, and a keyword only the 90 oldest messages hold (the service walks all
// of them). The whole client in this process (tests/support/chat_client).

#include "percentile.h"

#include "support/chat_client/chat_client.h"
#include "support/chat_client/event_loop_waits.h"
#include "support/test_service_launcher.h"
#include "support/wait_for.h"

#include "app/velmorax_app.h"
#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/page.h"
#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"
#include "design_system/components/virtual_list_view.h"
#include "features/im/chat/im_chat_search_hit_row.h"
#include "features/im/chat/im_chat_search_page.h"
#include "features/im/chat/im_chat_search_session.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

using namespace std::chrono_literals;
using namespace velmora;

using velmora::benchmarks::percentile;

namespace {

constexpr qint64 kBob = 1002;
constexpr qint64 kChat = 101;
constexpr int kChunks = 1000; // of 100 messages: 90 plain, then 10 with the keyword

// Notes the first paint of a hit row once the new hits are there (armed).
class HitPaint : public QObject
{
public:
    bool armed = false;
    std::optional<qint64> paintedAtNs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (armed && event->type() == QEvent::Paint && !paintedAtNs && qobject_cast<im::ImChatSearchHitRow *>(watched))
            paintedAtNs = testing::monotonicNs();
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QApplication application(argc, argv);
    network::useHttpBackend(velmora_http_backend());
    testing::TestServiceLauncher service;
    service.start();
    for (int chunk = 0; chunk < kChunks; ++chunk) {
        testing::waitFor(service.appendImMessages(kBob, kChat, 90,
                                                  chunk == 0 ? QStringLiteral("最早的消息 %1") : QStringLiteral("日常沟通 %1")),
                         30s);
        testing::waitFor(service.appendImMessages(kBob, kChat, 10, QStringLiteral("季度评审 第 %1 项")), 30s);
    }
    QTemporaryDir profile;
    testing::ChatClientOptions options;
    options.profileDir = profile.path();
    options.serviceUrl = service.baseUrl();
    options.user = QStringLiteral("alice");
    options.password = QStringLiteral("alice-password");
    testing::ChatClient client(options);
    testing::waitFor(client.start(), 30s);

    async::fireAndForget(client.app()->router().push(QStringLiteral("/im/chat/%1/search").arg(kChat)), "benchmark");
    testing::waitFor(testing::waitUntil([&] { return qobject_cast<im::ImChatSearchPage *>(client.page()) != nullptr; }, 10s));
    auto *page = qobject_cast<im::ImChatSearchPage *>(client.page());
    im::ImChatSearchSession *session = page->session();
    HitPaint paints;
    application.installEventFilter(&paints);

    // One page: from `start` (a new search or the next page) to the first paint of a hit after it.
    const auto measure = [&](const std::function<void()> &start) -> std::optional<double> {
        const qsizetype before = session->results().size();
        const int requests = session->requestsStarted();
        paints.paintedAtNs.reset();
        paints.armed = false;
        // Armed by the answer: a repaint of the hits already shown (the jump to the end) does not count.
        QObject answered;
        QObject::connect(session, &im::ImChatSearchSession::changed, &answered, [&] {
            if (!session->isLoading() && session->results().size() != before)
                paints.armed = true;
        });
        const qint64 startedAt = testing::monotonicNs();
        start();
        const bool done = testing::waitFor(testing::waitUntil([&] {
            return session->requestsStarted() > requests && !session->isLoading() && paints.paintedAtNs.has_value()
                   && session->results().size() != before;
        }, 10s)).has_value();
        if (!done)
            return std::nullopt;
        return double(*paints.paintedAtNs - startedAt) / 1e6;
    };
    const auto run = [&](const char *label, const std::function<void()> &first, int morePages) -> bool {
        std::vector<double> millis;
        const auto firstMs = measure(first);
        if (!firstMs) {
            std::fprintf(stderr, "%s: the first page never painted\n", label);
            return false;
        }
        millis.push_back(*firstMs);
        for (int i = 0; i < morePages && session->hasMore(); ++i) {
            const auto ms = measure([&] {
                page->results()->jumpToEnd();
                session->loadMore();
            });
            if (!ms) {
                std::fprintf(stderr, "%s: page %d never painted\n", label, i + 2);
                return false;
            }
            millis.push_back(*ms);
        }
        std::printf("%s: %zu pages of 20, first %.2f ms, median %.2f ms, max %.2f ms (%lld hits shown)\n", label,
                    millis.size(), *firstMs, percentile(millis, 0.5), *std::max_element(millis.begin(), millis.end()),
                    qint64(session->results().size()));
        return true;
    };

    const auto keyword = [&](const QString &text) {
        return [&, text] {
            session->selectFilter(std::nullopt);
            session->setKeyword(text);
            session->submit(); // the debounce's end
        };
    };
    if (!run("keyword on every tenth message", keyword(QStringLiteral("评审")), 5))
        return 1;
    if (!run("type filter \"文本\", no keyword", [&] {
            session->setKeyword(QString());
            session->selectFilter(QStringLiteral("text"));
        }, 5))
        return 1;
    if (!run("keyword only on the 90 oldest messages", keyword(QStringLiteral("最早")), 0))
        return 1;
    return 0;
}
