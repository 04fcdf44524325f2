// The IM state against the local test service, signed in as Alice with 500 conversations: a reload of
// the conversation list from request to published value, and the memory that the list and 50 watched
// chats of 50 messages hold. Its own executable: it starts tools/testservice and needs the network
// backend linked in, as the tests do.

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"

#include "core/network/api_client.h"
#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"
#include "core/platform/platform_providers.h"
#include "core/platform/plugin_names.h"
#include "core/platform/plugin_registry.h"
#include "core/storage/storage_providers.h"
#include "support/fake_secure_storage.h"
#include "support/test_service_launcher.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <functional>

#include <memory>
#include <vector>

namespace {

using namespace velmora;

// Lets ordinary code wait for a coroutine: the task is moved into waitFor with a limit of 60 s and
// its result is returned. main(), seed() and the timed reload loop go through here.
template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    return velmora::testing::waitFor(std::move(task), std::chrono::seconds(60));
}

// The total that seed() fills the account up to, and the least that BM_SignedInStateMemory waits
// for, so the two must stay in step.
constexpr int kConversations = 500;
// Caps chatIds in seed(); with kMessagesPerChat it makes 50 x 50 = 2,500 messages, each sent and
// awaited in turn.
constexpr int kCachedChats = 50;
constexpr int kMessagesPerChat = 50;
constexpr qint64 kBob = 1002;

// A client's container signed in with `token` against the service.
struct SignedInClient
{
    // Puts the token and all overrides in place before a caller can read a provider, so the first
    // read already sees the signed-in state and the test service's address.
    SignedInClient(const QString &baseUrl, const QString &token)
    {
        storage.values.insert(QStringLiteral("access_token"), token);
        // The registry gets the address of a sibling member, and the container gets the
        // registry's, so a client must stay where it was constructed. The memory benchmark
        // therefore holds its client through a unique_ptr.
        registry.add(QString(platform::kSecureStoragePlugin), &storage);
        container.set(platform::pluginRegistryProvider, &registry);
        const QString preferencesFile = preferencesDir.filePath(QStringLiteral("preferences.json"));
        // Each client gets a preferences file in its own temporary directory, so two clients do
        // not share settings.
        container.overrideWith(storage::preferencesFilePathProvider,
                               state::Provider<QString>([preferencesFile](state::Ref) { return preferencesFile; }));
        container.overrideWith(network::httpClientOptionsProvider,
                               state::Provider<network::HttpClientOptions>([baseUrl](state::Ref) {
                                   // Starts from the defaults and changes the address alone, so
                                   // requests run with the client's usual options.
                                   network::HttpClientOptions options = network::defaultHttpClientOptions();
                                   options.baseUrl = baseUrl;
                                   return options;
                               }));
    }

    // Declaration order matters: members are destroyed in reverse, so the container goes first,
    // while the registry, the storage and the directory it was given still exist.
    testing::FakeSecureStorage storage;
    platform::PluginRegistry registry;
    QTemporaryDir preferencesDir;
    state::ProviderContainer container;
};

// Points at the launcher on main()'s stack. It is null until main() sets it, which has to happen
// before seed() and the benchmarks.
testing::TestServiceLauncher *service = nullptr;
QString aliceToken;
QList<qint64> chatIds; // the conversations with messages

// Keeps Qt's event loop running while it polls, so that network replies can arrive in between.
// Returns false if `done` has not held within 30 s.
bool waitUntil(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, 30000);
}

// 500 conversations for Alice (the three seeded ones and groups with Bob), 50 of them with 50 messages.
void seed()
{
    // Lives for the seeding alone and is gone before a benchmark takes its first heap reading.
    SignedInClient client(service->baseUrl(), aliceToken);
    const im::ImRepository repository = client.container.read(im::imRepositoryProvider);
    const QList<im::ImConversation> seeded = awaitTask(repository.listConversations());
    // Starts at the number already present: with three seeded, i runs from 3 to 499 and 497 groups
    // bring the list to 500.
    for (qsizetype i = seeded.size(); i < kConversations; ++i)
        awaitTask(repository.createGroup({kBob}, QStringLiteral("项目组 %1").arg(i)));
    // The list is fetched again to learn the ids of the new groups. Conversations that were there
    // before are passed over, and the first 50 others are kept for messages.
    for (const im::ImConversation &conversation : awaitTask(repository.listConversations())) {
        const bool seededBefore = std::any_of(seeded.begin(), seeded.end(),
                                              [&](const im::ImConversation &c) { return c.id == conversation.id; });
        if (!seededBefore && chatIds.size() < kCachedChats)
            chatIds.append(conversation.id);
    }
    for (const qint64 chat : std::as_const(chatIds)) {
        // Chat id and index together make the client message id distinct for each message: chat
        // 812, message 3 gives "seed-812-3".
        for (int m = 0; m < kMessagesPerChat; ++m)
            awaitTask(repository.sendMessage(chat, QStringLiteral("seed-%1-%2").arg(chat).arg(m),
                                           QStringLiteral("第 %1 条：明天上午十点在会议室见。See you at 10.").arg(m),
                                           QStringLiteral("text")));
    }
}

// Bytes the allocator has handed out and not taken back.
qint64 heapInUse()
{
    // The fields of mallinfo2 are size_t, where those of the older mallinfo are int and wrap on
    // large heaps. The signed result lets callers subtract two readings even when the heap shrank.
    return qint64(mallinfo2().uordblks);
}

// Reads the resident set size that Linux reports for this process. Gives 0 if the file cannot be
// opened or has no such line.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // From "VmRSS:   12345 kB", mid(6) drops the label, trimmed() the padding, and the first
        // word left is 12345.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

void BM_ReloadConversationList(benchmark::State &state)
{
    SignedInClient client(service->baseUrl(), aliceToken);
    // Held in a named variable so that the provider stays listened to until the function ends,
    // reloads included.
    const state::Subscription screen = client.container.listen(im::imConversationsProvider, [](const auto &) {});
    // The first load is finished before timing starts, so the loop measures reloads alone. On a
    // timeout the error keeps the loop from running.
    if (!waitUntil([&] { return client.container.read(im::imConversationsProvider).kind()
                                == state::AsyncValue<QList<im::ImConversation>>::Kind::Data; }))
        state.SkipWithError("the list did not load");
    auto &notifier = client.container.notifier(im::imConversationsProvider);
    for (auto _ : state)
        awaitTask(notifier.reloadFromNetwork());
    // Reports the size of the list after the last reload, so a run against a short list shows in
    // the output.
    const auto list = client.container.read(im::imConversationsProvider);
    state.counters["conversations"] = double(list.value() ? list.value()->size() : 0);
}
BENCHMARK(BM_ReloadConversationList)->Unit(benchmark::kMillisecond);

void BM_SignedInStateMemory(benchmark::State &state)
{
    for (auto _ : state) {
        const qint64 heapBefore = heapInUse();
        const qint64 rssBefore = residentKiB();
        auto client = std::make_unique<SignedInClient>(service->baseUrl(), aliceToken);
        // Declared after the client, so the subscriptions are released before the container they
        // came from.
        std::vector<state::Subscription> screens;
        screens.push_back(client->container.listen(im::imConversationsProvider, [](const auto &) {}));
        for (const qint64 chat : std::as_const(chatIds))
            screens.push_back(client->container.listen(im::imMessagesProvider(chat), [](const auto &) {}));
        // True once the list and each watched chat are full; reading the counters sooner would
        // measure a partly loaded state.
        const bool loaded = waitUntil([&] {
            const auto list = client->container.read(im::imConversationsProvider);
            if (!list.value() || list.value()->size() < kConversations)
                return false;
            for (const qint64 chat : std::as_const(chatIds)) {
                const auto page = client->container.read(im::imMessagesProvider(chat));
                if (!page.value() || page.value()->items.size() < kMessagesPerChat)
                    return false;
            }
            return true;
        });
        if (!loaded)
            state.SkipWithError("the state did not load");
        QTest::qWait(200); // let replies and their buffers go
        // Both differences are taken while the client and its subscriptions are still alive. The
        // heap reading is in bytes and is divided; the resident size is in KiB already.
        state.counters["heap_KiB"] = double(heapInUse() - heapBefore) / 1024.0;
        state.counters["rss_KiB"] = double(residentKiB() - rssBefore);
    }
}
// One iteration, because the counters are assigned rather than summed, and memory the allocator
// keeps from a first pass could hide the growth in a second.
BENCHMARK(BM_SignedInStateMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The application object comes first because the waits below run Qt's event loop, and the
    // backend is chosen before a client is made.
    QCoreApplication application(argc, argv);
    network::useHttpBackend(velmora_http_backend());
    // Initialize takes the flags it knows out of argv; anything left over ends the program before
    // the service is started.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    testing::TestServiceLauncher launcher;
    launcher.start();
    service = &launcher;
    aliceToken = awaitTask(launcher.login(QStringLiteral("alice"), QStringLiteral("alice-password")));
    seed();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
