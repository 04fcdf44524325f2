// One build of a conversation's rows: a page of 60 server messages merged into a cache of 200, an outbox
// of 100 behind them, time separators, the read label and the scroll signature. The sizes scale by the
// argument (1, 2, 4) to show the cost grows linearly with the rows.

#include "features/im/chat/message_rows.h"
#include "features/im/content/reply_payload.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velmora::im;

constexpr qint64 kNow = 1'765'000'000;
constexpr qint64 kMe = 1;

ImMessage benchMessage(qint64 id, qint64 createdAt)
{
    ImMessage message;
    message.id = id;
    message.conversationId = 9;
    message.senderId = id % 3 == 0 ? kMe : 2;
    message.clientMsgId = QStringLiteral("1765000000%1_%2").arg(id).arg(id * 7 % 99999);
    message.createdAt = createdAt;
    switch (id % 5) {
    case 0:
        message.contentType = QStringLiteral("reply");
        message.content = imEncodeReplyPayload(QStringLiteral("好的，我看一下这份报价单"), false, {2, 3}, QStringLiteral("file"),
                                               QStringLiteral("[文件]"), 2, id - 1);
        break;
    case 1:
        message.contentType = QStringLiteral("image");
        message.content = QStringLiteral(R"({"url":"/files/im/2026/12/a.png"})");
        break;
    default:
        message.content = QStringLiteral("明天上午十点在会议室见，记得带上合同。See you at 10.");
        break;
    }
    return message;
}

struct Sources
{
    QList<ImMessage> remote;
    QList<ImMessage> replay;
    QList<ImPendingLocal> pending;
};

// The cache holds the older messages and the newest ones the page repeats; a tenth of the outbox was
// accepted meanwhile and is found on the page by its client message id. Messages are three minutes
// apart, so about every other one gets a separator.
Sources makeSources(int scale)
{
    const int cached = 200 * scale;
    const int page = 60 * scale;
    const int outbox = 100 * scale;
    Sources sources;
    const qint64 start = kNow - qint64(cached + page) * 180;
    for (int i = 0; i < cached; ++i)
        sources.replay.append(benchMessage(i + 1, start + i * 180));
    for (int i = 0; i < page; ++i)
        sources.remote.append(benchMessage(cached - page / 2 + i + 1, start + qint64(cached - page / 2 + i) * 180));
    for (int i = 0; i < outbox; ++i) {
        ImPendingLocal entry;
        entry.clientMsgId = i % 10 == 0 ? sources.remote.at(i % page).clientMsgId : QStringLiteral("1765000099%1_42").arg(i);
        entry.content = QStringLiteral("还没发出去的消息 %1").arg(i);
        entry.createdAt = kNow - 60 + i;
        entry.status = i % 2 ? QStringLiteral("failed") : QStringLiteral("pending");
        sources.pending.append(entry);
    }
    return sources;
}

void buildRows(benchmark::State &state, const QTimeZone &zone)
{
    const Sources sources = makeSources(int(state.range(0)));
    const std::optional<ImConversation> conversation = ImConversation{.id = 9, .type = QStringLiteral("direct")};
    const ImChatClock clock{kNow, zone};
    qsizetype rows = 0;
    for (auto _ : state) {
        QList<ImPendingLocal> pending = sources.pending;
        const ImChatEntries built = imBuildChatEntries(sources.remote, sources.replay, pending, kMe, conversation, clock);
        rows = built.entries.size();
        benchmark::DoNotOptimize(built);
    }
    state.counters["rows"] = double(rows);
    state.SetComplexityN(rows);
}

void BM_ImChatRows_SystemZone(benchmark::State &state)
{
    buildRows(state, QTimeZone::systemTimeZone());
}

void BM_ImChatRows_Shanghai(benchmark::State &state)
{
    buildRows(state, QTimeZone("Asia/Shanghai"));
}

} // namespace

BENCHMARK(BM_ImChatRows_SystemZone)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ImChatRows_Shanghai)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
