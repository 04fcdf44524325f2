// Reading IM service replies through the records' strict readers: a conversation list of 500 rows and a
// message page of 200 messages, with and without parsing the bytes. Per item figures sit beside the
// generic reader benchmark (json_benchmark.cpp).

#include "features/im/data/im_conversation.h"
#include "features/im/data/im_messages_page.h"

#include "core/json/json_reader.h"
#include "core/json/ordered_json.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

using namespace velmora;

constexpr int kRecordedConversations = 500;
constexpr int kMessages = 200;

// Builds the reply body as bytes. The benchmarks call it before their timed loops, so encoding is
// not part of any figure.
QByteArray conversationListBody()
{
    json::OrderedJsonArray items;
    for (int i = 0; i < kRecordedConversations; ++i) {
        json::OrderedJsonObject item;
        // Every fourth row is a group, which gives 125 groups and 375 direct chats.
        const bool group = i % 4 == 0;
        item.insert("id", qint64(900000 + i))
            .insert("type", group ? "group" : "direct")
            .insert("title", QStringLiteral("会话 %1 · Project sync").arg(i))
            .insert("avatar_url", QStringLiteral("https://cdn.example.invalid/a/%1.png").arg(i))
            .insert("last_message", QStringLiteral("好的，明天上午十点在会议室见。See you at 10."))
            .insert("last_message_at", qint64(1717000000 + i))
            .insert("unread_count", i % 7);
        // The two kinds differ in their keys, so the reader meets null, absent and padded values.
        // Row 4 is a group with a null peer and the group number " 10004 " in spaces; row 5 is
        // direct, with peer 505 offline and no group number.
        if (group)
            item.insert("peer_user_id", nullptr).insert("group_no", QStringLiteral(" 1000%1 ").arg(i));
        else
            item.insert("peer_user_id", qint64(500 + i)).insert("peer_online", i % 2 == 0);
        // Every tenth row is pinned, 50 in all. The others carry a `pinned_at` of 0 instead of
        // leaving the key out.
        item.insert("pinned", i % 10 == 0).insert("pinned_at", i % 10 == 0 ? qint64(1716000000 + i) : 0)
            .insert("message_ttl_seconds", 0);
        items.append(item);
    }
    return json::OrderedJsonObject().insert("items", items).toJson();
}

QByteArray messagePageBody()
{
    json::OrderedJsonArray items;
    for (int i = 0; i < kMessages; ++i) {
        json::OrderedJsonObject item;
        // Every fifth message is a file, 40 of 200, and its content is JSON text inside a JSON
        // string, so its quotes are escaped in the body. `content` and `content_type` test the
        // same condition and must stay in step.
        item.insert("id", qint64(7000000 + i))
            .insert("conversation_id", 900001)
            .insert("sender_id", qint64(500 + i % 3))
            .insert("client_msg_id", QStringLiteral("c-%1-8f14e45fceea167a5a36dedd4bea2543").arg(i))
            .insert("content", i % 5 ? QStringLiteral("好的，明天上午十点在会议室见。See you at 10.")
                                     : QStringLiteral(R"({"url":"/files/a.png","name":"报价单.pdf"})"))
            .insert("content_type", i % 5 ? "text" : "file")
            .insert("created_at", qint64(1717000000 + i));
        // Optional keys appear on a few messages only: mentions on 23 (0, 9, up to 198) and
        // `at_all` on four (0, 50, 100, 150). Message 0 has both.
        if (i % 9 == 0)
            item.insert("mentioned_user_ids", json::OrderedJsonArray().append(501).append(502));
        if (i % 50 == 0)
            item.insert("at_all", true);
        items.append(item);
    }
    // The read mark falls inside the page, whose ids run from 7000000 to 7000199: it names the
    // message at index 150.
    return json::OrderedJsonObject()
        .insert("items", items)
        .insert("peer_read_through_msg_id", 7000150)
        .insert("message_ttl_seconds", 0)
        .toJson();
}

// Both conversation benchmarks read through this function, so the difference between their times
// is the cost of parsing the bytes.
QList<im::ImConversation> readConversations(const QJsonDocument &document)
{
    return json::ObjectReader(json::requireObject(document)).objectList("items", &im::ImConversation::fromJson);
}

void BM_ImConversationListRead(benchmark::State &state)
{
    // Parsed once outside the loop, so the iterations time only the step from the document to the
    // records.
    const QJsonDocument document = QJsonDocument::fromJson(conversationListBody());
    // Checks the row count before timing, since the rate below assumes 500 rows per pass. After
    // `SkipWithError` the loop runs no iterations and the benchmark is reported as failed.
    if (readConversations(document).size() != kRecordedConversations)
        state.SkipWithError("the list did not read as 500 conversations");
    for (auto _ : state) {
        QList<im::ImConversation> list = readConversations(document);
        benchmark::DoNotOptimize(list);
    }
    // Counts conversations, not passes: 10 iterations give 5000 items, so the reported rate is per
    // row.
    state.SetItemsProcessed(state.iterations() * kRecordedConversations);
}
BENCHMARK(BM_ImConversationListRead)->Unit(benchmark::kMicrosecond);

void BM_ImConversationListParseAndRead(benchmark::State &state)
{
    const QByteArray body = conversationListBody();
    for (auto _ : state) {
        // The document is a temporary, so each iteration pays for building and freeing it as well
        // as for reading the list.
        QList<im::ImConversation> list = readConversations(QJsonDocument::fromJson(body));
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * kRecordedConversations);
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_ImConversationListParseAndRead)->Unit(benchmark::kMicrosecond);

void BM_ImMessagePageRead(benchmark::State &state)
{
    // The page reader takes the object itself, so it is taken out of the document once, ahead of
    // the timing.
    const QJsonObject object = QJsonDocument::fromJson(messagePageBody()).object();
    if (im::ImMessagesPage::fromJson(object).items.size() != kMessages)
        state.SkipWithError("the page did not read as 200 messages");
    for (auto _ : state) {
        im::ImMessagesPage page = im::ImMessagesPage::fromJson(object);
        benchmark::DoNotOptimize(page);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ImMessagePageRead)->Unit(benchmark::kMicrosecond);

void BM_ImMessagePageParseAndRead(benchmark::State &state)
{
    const QByteArray body = messagePageBody();
    for (auto _ : state) {
        im::ImMessagesPage page = im::ImMessagesPage::fromJson(QJsonDocument::fromJson(body).object());
        benchmark::DoNotOptimize(page);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    // The size is that of the encoded UTF-8 body, so the byte rate can be compared between bodies
    // of different length.
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_ImMessagePageParseAndRead)->Unit(benchmark::kMicrosecond);

} // namespace
