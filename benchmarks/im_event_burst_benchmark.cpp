// Bursts of realtime events into a client with a chat open (the whole client in this process,
// tests/support/chat_client, against tools/testservice): 10,000 "message_created" events of another
// member for the open chat, then 10,000 "peer_presence" events for distinct users. The events go to the
// dispatcher, the one consumer of the event socket, as the socket hands them over (the event loop runs
// between batches of 50). Prints the read marks, page loads and list loads the burst cost, and resident
// memory before, right after and once the client has settled.

#include "figure.h"
#include "process_usage.h"

#include "support/chat_client/chat_client.h"
#include "support/chat_client/event_loop_waits.h"
#include "support/test_service_launcher.h"
#include "support/wait_for.h"

#include "app/velmorax_app.h"
#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"
#include "features/im/application/realtime/im_event_dispatcher.h"

#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace velmora;
using velmora::benchmarks::printFigure;
using velmora::benchmarks::residentMiB;

namespace {

constexpr int kEvents = 10'000;
constexpr qint64 kChat = 101;
constexpr qint64 kBob = 1002;

void settle(std::chrono::milliseconds duration)
{
    testing::waitFor(testing::pause(duration), duration + 10s);
}

struct Counts
{
    int readMarks = 0;
    int pageLoads = 0;
    int listLoads = 0;
};

Counts countRequests(testing::TestServiceLauncher &service)
{
    Counts counts;
    for (const testing::RecordedRequest &request : testing::waitFor(service.requests())) {
        if (request.method == "POST" && request.path == QStringLiteral("/im/conversations/101/read"))
            ++counts.readMarks;
        else if (request.method == "GET" && request.path == QStringLiteral("/im/messages"))
            ++counts.pageLoads;
        else if (request.method == "GET" && request.path == QStringLiteral("/im/conversations"))
            ++counts.listLoads;
    }
    return counts;
}

template<typename MakeEvent>
void burst(state::ProviderContainer &container, MakeEvent makeEvent)
{
    for (int i = 0; i < kEvents; ++i) {
        im::imDispatchRealtimeEvent(container, makeEvent(i));
        if (i % 50 == 49)
            QCoreApplication::processEvents();
    }
}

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
    async::fireAndForget(client.app()->router().push(QStringLiteral("/im/chat/101")), "benchmark");
    settle(2s);
    state::ProviderContainer &container = client.container();

    // Messages of another member for the open chat.
    testing::waitFor(service.clearRequests());
    const double messagesBefore = residentMiB();
    burst(container, [](int i) {
        return QJsonObject{{"event", "message_created"},
                           {"data", QJsonObject{{"id", 5'000'000 + i}, {"conversation_id", kChat}, {"sender_id", kBob},
                                                {"client_msg_id", QStringLiteral("burst-%1").arg(i)},
                                                {"content", QStringLiteral("突发消息 %1").arg(i)},
                                                {"content_type", "text"}, {"created_at", 1'700'000'000 + i}}}};
    });
    const double messagesPeak = residentMiB();
    settle(3s);
    const double messagesAfter = residentMiB();
    const Counts counts = countRequests(service);
    std::printf("%d message_created for the open chat: %d read marks, %d page loads, %d list loads; "
                "resident %.1f MiB before, %.1f right after, %.1f settled (%+.1f MiB)\n",
                kEvents, counts.readMarks, counts.pageLoads, counts.listLoads, messagesBefore, messagesPeak,
                messagesAfter, messagesAfter - messagesBefore);
    printFigure("event_burst.messages.requests", counts.readMarks + counts.pageLoads + counts.listLoads);
    printFigure("event_burst.messages.growth_mib", messagesAfter - messagesBefore);

    // Presence of distinct users, the chat still open.
    const double presenceBefore = residentMiB();
    burst(container, [](int i) {
        return QJsonObject{{"event", "peer_presence"},
                           {"data", QJsonObject{{"user_id", 2'000'000 + i}, {"online", i % 2 == 0}}}};
    });
    settle(2s);
    const double presenceAfter = residentMiB();
    std::printf("%d peer_presence for distinct users with a chat open: resident %.1f MiB before, %.1f after "
                "(%+.1f MiB)\n",
                kEvents, presenceBefore, presenceAfter, presenceAfter - presenceBefore);
    printFigure("event_burst.presence.growth_mib", presenceAfter - presenceBefore);
    return 0;
}
