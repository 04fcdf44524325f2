// Opening a chat whose local cache holds 200 messages and whose outbox holds 100, with the service's
// page of messages held back: the time from the push of "/im/chat/101" to the first paint of a row
// of the message list, and whether the service's page had arrived by then. The whole client in this
// process (tests/support/chat_client) against tools/testservice; the first opening and the median and
// maximum of the next 30. Then the same with a cache whose newest message is 3 MB of unbroken text
// (target: the first paint under 100 ms), and with one whose newest message is 10,000 lines (under 50 ms).

#include "figure.h"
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
#include "features/im/data/im_replay_store.h"
#include "features/im/widgets/im_chat_list_view.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;
using namespace velmora;

using velmora::benchmarks::percentile;
using velmora::benchmarks::printFigure;

namespace {

constexpr qint64 kAlice = 1001;
constexpr qint64 kChat = 101;
constexpr int kOpenings = 30;

QList<im::ImMessage> cachedMessages(qint64 now)
{
    QList<im::ImMessage> messages;
    for (qint64 i = 0; i < 200; ++i) {
        im::ImMessage m;
        m.id = 900000 + i;
        m.conversationId = kChat;
        m.senderId = i % 2 ? kAlice : 1002;
        m.clientMsgId = QStringLiteral("cached-%1").arg(i);
        m.content = QStringLiteral("缓存的消息 %1：好的，明天上午十点在会议室见。See you at 10.").arg(i);
        m.createdAt = now - 86400 + i * 60;
        messages.append(m);
    }
    return messages;
}

// The cache with its newest message replaced by `content`.
QList<im::ImMessage> cachedWithNewest(qint64 now, const QString &content)
{
    QList<im::ImMessage> messages = cachedMessages(now);
    messages.last().content = content;
    return messages;
}

QList<im::ImPendingLocal> outbox(qint64 now)
{
    QList<im::ImPendingLocal> entries;
    for (qint64 i = 0; i < 100; ++i) {
        im::ImPendingLocal e;
        e.clientMsgId = QStringLiteral("%1_%2").arg(now * 1'000'000 + i).arg(i);
        e.content = QStringLiteral("还没发出的消息 %1").arg(i);
        e.createdAt = now - 600 + i;
        e.status = QStringLiteral("failed");
        e.retryCount = 4;
        e.nextRetryAt = now + 3600; // not due while measured
        entries.append(e);
    }
    return entries;
}

// Notes the first paint inside a chat message list that shows rows.
class FirstContentPaint : public QObject
{
public:
    std::optional<qint64> paintedAtNs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || paintedAtNs)
            return false;
        for (auto *widget = qobject_cast<QWidget *>(watched); widget; widget = widget->parentWidget()) {
            if (auto *list = qobject_cast<im::ImChatListView *>(widget)) {
                if (!list->rows().isEmpty() && watched != list)
                    paintedAtNs = testing::monotonicNs();
                break;
            }
        }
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
    QTemporaryDir profile;

    testing::ChatClientOptions options;
    options.profileDir = profile.path();
    options.serviceUrl = service.baseUrl();
    options.user = QStringLiteral("alice");
    options.password = QStringLiteral("alice-password");
    testing::ChatClient client(options);
    testing::waitFor(client.start(), 30s);

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const im::ImReplayStore store(client.imLocalFolder(), kAlice);
    // The service's page is held back far beyond every measured opening.
    testing::ServiceRule hold;
    hold.path = QStringLiteral("/im/messages");
    hold.method = "GET";
    hold.delay = 3s;
    testing::waitFor(service.addRule(hold));

    FirstContentPaint paints;
    application.installEventFilter(&paints);
    const auto measure = [&](const QList<im::ImMessage> &cache, const QList<im::ImPendingLocal> &pending,
                             const char *label, const char *figure) -> int {
        std::vector<double> millis;
        double cold = 0;
        int pagesArrived = 0;
        for (int i = 0; i <= kOpenings; ++i) {
            // The cache and outbox as a previous session left them (an opening may rewrite them).
            testing::waitFor(store.save(kChat, cache));
            testing::waitFor(store.savePending(kChat, pending));
            paints.paintedAtNs.reset();
            const qint64 pushedAt = testing::monotonicNs();
            async::fireAndForget(client.app()->router().push(QStringLiteral("/im/chat/%1").arg(kChat)), "benchmark");
            const auto painted = testing::waitFor(testing::waitUntil([&] { return paints.paintedAtNs.has_value(); }, 10s));
            if (!painted) {
                std::fprintf(stderr, "%s: opening %d never painted a row\n", label, i);
                return 1;
            }
            const double ms = double(*paints.paintedAtNs - pushedAt) / 1e6;
            auto *list = client.page()->findChild<im::ImChatListView *>();
            // Every message row comes from the cache or the outbox until the service's page arrives.
            const bool fromService = list && std::any_of(list->rows().begin(), list->rows().end(), [](const im::ImChatRow &row) {
                return row.kind == im::ImChatRowKind::message && !row.text.startsWith(QStringLiteral("缓存的消息"))
                       && !row.text.startsWith(QStringLiteral("还没发出的消息")) && !row.text.startsWith(u'x');
            });
            const qsizetype shownRows = list ? list->rows().size() : 0;
            if (i == 0)
                std::printf("first paint with %lld rows\n", qint64(shownRows));
            pagesArrived += fromService;
            if (i == 0)
                cold = ms;
            else
                millis.push_back(ms);
            client.app()->router().pop();
            testing::waitFor(testing::pause(50ms));
        }
        std::printf("chat opening, %s, service page held back: first %.2f ms, then median %.2f ms, "
                    "max %.2f ms over %d openings; service page shown at first paint: %d times\n",
                    label, cold, percentile(millis, 0.5), *std::max_element(millis.begin(), millis.end()), kOpenings,
                    pagesArrived);
        printFigure(figure, percentile(millis, 0.5));
        return 0;
    };
    if (const int failed = measure(cachedMessages(now), outbox(now), "200 cached + 100 outbox", "chat_open.median_ms"))
        return failed;
    if (const int failed = measure(cachedWithNewest(now, QString(3'000'000, u'x')), {},
                                   "200 cached, the newest 3 MB of unbroken text", "chat_open.huge_message.median_ms"))
        return failed;
    return measure(cachedWithNewest(now, QStringLiteral("x\n").repeated(10'000)), {}, "200 cached, the newest 10,000 lines",
                   "chat_open.many_lines.median_ms");
}
