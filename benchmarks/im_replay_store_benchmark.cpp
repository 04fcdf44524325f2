// The local message cache with 1 or 100 conversations of 200 messages cached: loading one
// conversation, and saving it back after one new message (the time the caller is held, and the time
// until the file is replaced on disk). For comparison, the same save as one preferences value among
// the other conversations' values, which rewrites them all.

#include "features/im/data/im_replay_store.h"

#include "core/storage/platform_preferences.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace velmora;

constexpr qint64 kUser = 41;
constexpr qint64 kConversation = 1;

QList<im::ImMessage> conversation(qint64 conversationId, qint64 count)
{
    QList<im::ImMessage> messages;
    for (qint64 i = 0; i < count; ++i) {
        im::ImMessage m;
        m.id = 7000000 + i;
        m.conversationId = conversationId;
        m.senderId = 500 + i % 3;
        m.clientMsgId = QStringLiteral("c-%1-8f14e45fceea167a5a36dedd4bea2543").arg(i);
        m.content = QStringLiteral("好的，明天上午十点在会议室见。See you at 10.");
        m.createdAt = 1717000000 + i;
        if (i % 9 == 0)
            m.mentionedUserIds = {501, 502};
        messages.append(m);
    }
    return messages;
}

// Runs the event loop until the task completes.
void wait(QCoro::Task<> task)
{
    bool done = false;
    [](QCoro::Task<> running, bool &finished) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
        }
        finished = true;
    }(std::move(task), done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct CachedFolder
{
    explicit CachedFolder(int conversations)
        : store(folder.path(), kUser)
    {
        for (int c = 1; c <= conversations; ++c)
            wait(store.save(c, conversation(c, 200)));
    }
    QTemporaryDir folder;
    im::ImReplayStore store;
};

void BM_ImReplayLoad200(benchmark::State &state)
{
    const CachedFolder cached(int(state.range(0)));
    if (cached.store.load(kConversation).size() != 200)
        state.SkipWithError("the cache did not load 200 messages");
    for (auto _ : state) {
        QList<im::ImMessage> messages = cached.store.load(kConversation);
        benchmark::DoNotOptimize(messages);
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_ImReplayLoad200)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// The save call alone: trimming, encoding and queueing the write; the disk is left to the worker.
void BM_ImReplaySaveOneMoreCallerTime(benchmark::State &state)
{
    const CachedFolder cached(int(state.range(0)));
    QList<im::ImMessage> messages = conversation(kConversation, 200);
    qint64 next = 8000000;
    for (auto _ : state) {
        im::ImMessage latest = messages.last();
        latest.id = ++next;
        messages.append(latest);
        QCoro::Task<> saving = cached.store.save(kConversation, messages);
        state.PauseTiming();
        wait(std::move(saving));
        messages.removeFirst();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImReplaySaveOneMoreCallerTime)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// Until the new file is on disk (flushed and renamed).
void BM_ImReplaySaveOneMoreUntilOnDisk(benchmark::State &state)
{
    const CachedFolder cached(int(state.range(0)));
    QList<im::ImMessage> messages = conversation(kConversation, 200);
    qint64 next = 8000000;
    for (auto _ : state) {
        im::ImMessage latest = messages.last();
        latest.id = ++next;
        messages.append(latest);
        wait(cached.store.save(kConversation, messages));
        state.PauseTiming();
        messages.removeFirst();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImReplaySaveOneMoreUntilOnDisk)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same cache as values of the one preferences file: each save rewrites every conversation.
void BM_ImReplaySaveOneMoreAsPreferenceValue(benchmark::State &state)
{
    QTemporaryDir folder;
    std::shared_ptr<storage::PlatformPreferences> preferences;
    [](QString path, std::shared_ptr<storage::PlatformPreferences> &out) -> QCoro::Task<> {
        out = co_await storage::PlatformPreferences::load(path);
    }(folder.filePath(QStringLiteral("preferences.json")), preferences);
    while (!preferences)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto encode = [](const QList<im::ImMessage> &messages) {
        json::OrderedJsonArray array;
        for (const im::ImMessage &m : messages)
            array.append(m.toJson());
        return QString::fromUtf8(array.toJson());
    };
    for (int c = 1; c <= state.range(0); ++c)
        wait(preferences->setString(QStringLiteral("im_replay_%1").arg(c), encode(conversation(c, 200))));
    QList<im::ImMessage> messages = conversation(kConversation, 200);
    qint64 next = 8000000;
    for (auto _ : state) {
        im::ImMessage latest = messages.last();
        latest.id = ++next;
        messages.append(latest);
        messages.removeFirst();
        wait(preferences->setString(QStringLiteral("im_replay_1"), encode(messages)));
    }
}
BENCHMARK(BM_ImReplaySaveOneMoreAsPreferenceValue)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
