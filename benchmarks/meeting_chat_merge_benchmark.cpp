// One room event merged into an open in-meeting chat that holds 10,000 messages: the time from the event
// to the panel laid out again with the message in its place, median and 99th percentile of 400 merges
// (half appended at the end, half put between two held messages). Offscreen, no service: the panel's
// fetches go to a closed port on 127.0.0.1 and fail silently.
//   QT_QPA_PLATFORM=offscreen build/benchmarks/velmora_meeting_chat_benchmark

#include "figure.h"
#include "percentile.h"

#include "features/meeting/application/meeting_room_events.h"
#include "features/meeting/application/meeting_room_realtime_provider.h"
#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/in_call/chat/meeting_chat_live_panel.h"

#include "core/network/http_client.h"
#include "core/state/provider_container.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>

#include <cstdio>
#include <vector>

using namespace velmora;

namespace {

constexpr qint64 kRoomId = 1;
constexpr int kHeld = 10000;
constexpr int kMerges = 400;

meeting::MeetingRoomEvent chatEvent(qint64 id)
{
    const QJsonObject message{{"id", id},
                              {"user_id", 1000 + id % 7},
                              {"login_id", QStringLiteral("user%1").arg(id % 7)},
                              {"full_name", QString()},
                              {"content", QStringLiteral("第 %1 条消息 message number %1").arg(id)}};
    return {meeting::MeetingRoomEventKind::chat, QJsonObject{{"room_id", kRoomId}, {"message", message}}};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    state::ProviderContainer container;
    container.overrideWith(meeting::meetingRepositoryProvider, state::Provider<meeting::MeetingRepository>([](state::Ref) {
                               network::HttpClientOptions options;
                               options.baseUrl = QStringLiteral("http://127.0.0.1:9");
                               return meeting::MeetingRepository(network::HttpClient::create(options));
                           }));
    container.overrideWith(meeting::meetingRoomRealtimeStreamProvider(kRoomId),
                           state::StreamProvider<QJsonObject>([](state::Ref, state::StreamSink<QJsonObject>) {}));

    meeting::MeetingChatLivePanel panel(container, {kRoomId});
    panel.resize(480, 640);
    panel.show();
    // Held: the even ids up to 2 * kHeld.
    for (qint64 i = 1; i <= kHeld; ++i)
        panel.handleRoomEvent(chatEvent(2 * i));
    QApplication::processEvents();

    std::vector<double> appended;
    std::vector<double> between;
    QElapsedTimer timer;
    for (int i = 0; i < kMerges; ++i) {
        const bool atEnd = i % 2 == 0;
        const qint64 id = atEnd ? 2 * kHeld + 1 + i : 2 * (kHeld / 2 + i) + 1;
        const meeting::MeetingRoomEvent event = chatEvent(id);
        timer.start();
        panel.handleRoomEvent(event);
        QApplication::processEvents();
        (atEnd ? appended : between).push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::vector<double> all = appended;
    all.insert(all.end(), between.begin(), between.end());
    std::printf("meeting chat: one event merged into %d messages (%zu rows at the end)\n", kHeld,
                panel.timeline().rows().size());
    std::printf("  all      median %.3f ms  p99 %.3f ms\n", benchmarks::percentile(all, 0.5),
                benchmarks::percentile(all, 0.99));
    std::printf("  appended median %.3f ms  p99 %.3f ms\n", benchmarks::percentile(appended, 0.5),
                benchmarks::percentile(appended, 0.99));
    std::printf("  between  median %.3f ms  p99 %.3f ms\n", benchmarks::percentile(between, 0.5),
                benchmarks::percentile(between, 0.99));
    benchmarks::printFigure("meeting_chat.median_ms", benchmarks::percentile(all, 0.5));
    benchmarks::printFigure("meeting_chat.p99_ms", benchmarks::percentile(all, 0.99));
    return 0;
}
