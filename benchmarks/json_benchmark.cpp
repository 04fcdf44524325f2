// Reading a service list of 1,000 records of ten fields (texts, numbers, flags, alias keys) through the
// JSON readers, with and without parsing the bytes; writing the same records with the ordered writer;
// parsing the largest reply the HTTP client accepts.

#include "core/json/json_reader.h"
#include "core/json/ordered_json.h"
#include "core/network/http_client.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

using namespace velmora::json;

// The target of both readers, fromJson() with the checked ObjectReader and rawRecord() with plain
// Qt calls. They must fill the same ten fields for their timings to be comparable.
struct BenchRecord
{
    qint64 id = 0;
    qint64 conversationId = 0;
    qint64 senderId = 0;
    QString clientMsgId;
    QString content;
    QString contentType;
    qint64 createdAt = 0;
    QString displayName;
    bool pinned = false;
    bool mentionAll = false;

    static BenchRecord fromJson(const QJsonObject &object)
    {
        const ObjectReader r(object);
        BenchRecord record;
        record.id = r.int64("id");
        // makeBody() writes one spelling in odd records and the other in even ones, so both
        // aliases are put to use.
        record.conversationId = r.int64({"conversation_id", "conversationId"});
        record.senderId = r.int64({"sender_id", "senderId"});
        record.clientMsgId = r.text("client_msg_id");
        record.content = r.text("content");
        // The fallback is "text"; makeBody() writes the key in each record, so the benchmarks do
        // not reach it.
        record.contentType = r.text("content_type", QStringLiteral("text"));
        record.createdAt = r.int64("created_at");
        record.displayName = r.text({"display_name", "full_name", "name"});
        record.pinned = r.flag("pinned");
        record.mentionAll = r.anyFlag({"mention_all", "at_all", "is_at_all"});
        return record;
    }
};

// Builds {"items": [...]} from the index alone, so equal counts give equal bytes. Record 0 has
// conversationId, a null sender_id, senderId 500, the key name, and true for both pinned and
// at_all; record 1 has conversation_id, sender_id 501, full_name and mention_all, with both flags
// false.
QByteArray makeBody(int count)
{
    OrderedJsonArray items;
    for (int i = 0; i < count; ++i) {
        OrderedJsonObject item;
        item.insert("id", qint64(1000000 + i));
        // Half of the records use the camel-case aliases, and some have a null first alias.
        if (i % 2)
            item.insert("conversation_id", 77).insert("sender_id", qint64(500 + i % 13));
        else
            item.insert("conversationId", 77).insert("sender_id", nullptr).insert("senderId", qint64(500 + i % 13));
        // Every third content is itself JSON text, whose quotes must be escaped when written and
        // unescaped when parsed. created_at has a fraction of 0.25, so it is not a whole number.
        item.insert("client_msg_id", QStringLiteral("c-%1-8f14e45fceea167a5a36dedd4bea2543").arg(i))
            .insert("content", i % 3 ? QStringLiteral("好的，明天上午十点在会议室见。See you at 10.")
                                     : QStringLiteral(R"({"url":"/files/a.png","name":"报价单.pdf"})"))
            .insert("content_type", i % 3 ? "text" : "file")
            .insert("created_at", 1717000000.0 + i + 0.25)
            .insert(i % 4 ? "full_name" : "name", QStringLiteral("张三 %1").arg(i))
            .insert("pinned", i % 5 == 0)
            .insert(i % 7 ? "mention_all" : "at_all", i % 7 == 0);
        items.append(item);
    }
    return OrderedJsonObject().insert("items", items).toJson();
}

// Built on the first call and then shared, so the reading benchmarks work on the same bytes. The
// 1,000 here must match the count given to SetItemsProcessed.
const QByteArray &body()
{
    static const QByteArray bytes = makeBody(1000);
    return bytes;
}

// Requires an object at the root, then turns each element of "items" into a record with
// fromJson().
QList<BenchRecord> readBody(const QJsonDocument &document)
{
    return ObjectReader(requireObject(document)).objectList("items", &BenchRecord::fromJson);
}

// Gives the parser's share alone, to be set against BM_JsonParseAndRead. DoNotOptimize keeps the
// compiler from dropping the unused document.
void BM_JsonParseOnly(benchmark::State &state)
{
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(body());
        benchmark::DoNotOptimize(document);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.SetBytesProcessed(state.iterations() * body().size());
}
BENCHMARK(BM_JsonParseOnly)->Unit(benchmark::kMicrosecond);

// Parses once outside the loop, so only the readers are timed.
void BM_JsonReadOnly(benchmark::State &state)
{
    const QJsonDocument document = QJsonDocument::fromJson(body());
    // Checks first that all 1,000 records come through, since a shorter list would make the
    // readers look faster than they are.
    if (readBody(document).size() != 1000)
        state.SkipWithError("the body did not read as 1,000 records");
    for (auto _ : state) {
        QList<BenchRecord> records = readBody(document);
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_JsonReadOnly)->Unit(benchmark::kMicrosecond);

// The same fields taken with bare Qt calls and no type checks: what the checked readers cost on top.
BenchRecord rawRecord(const QJsonObject &object)
{
    // Returns the first value that is neither missing nor null: a null sender_id with senderId 500
    // gives 500. If no key has one, the result is a null value, which converts to 0 or an empty
    // string.
    const auto first = [&object](std::initializer_list<const char *> keys) {
        for (const char *key : keys) {
            QJsonValue value = object.value(QLatin1StringView(key));
            if (!value.isNull() && !value.isUndefined())
                return value;
        }
        return QJsonValue();
    };
    BenchRecord record;
    record.id = object.value(QLatin1StringView("id")).toInteger();
    record.conversationId = first({"conversation_id", "conversationId"}).toInteger();
    record.senderId = first({"sender_id", "senderId"}).toInteger();
    record.clientMsgId = object.value(QLatin1StringView("client_msg_id")).toString();
    record.content = object.value(QLatin1StringView("content")).toString();
    record.contentType = object.value(QLatin1StringView("content_type")).toString(QStringLiteral("text"));
    // Goes through double because toInteger() returns its default for a number with a fraction;
    // the cast cuts 1717000000.25 to 1717000000.
    record.createdAt = static_cast<qint64>(object.value(QLatin1StringView("created_at")).toDouble());
    record.displayName = first({"display_name", "full_name", "name"}).toString();
    record.pinned = object.value(QLatin1StringView("pinned")).toBool();
    record.mentionAll = object.value(QLatin1StringView("mention_all")).toBool()
                        || object.value(QLatin1StringView("at_all")).toBool()
                        || object.value(QLatin1StringView("is_at_all")).toBool();
    return record;
}

// The array is taken out of the document before the loop and the list is reserved, so the time
// goes to the fields and not to parsing or regrowth.
void BM_JsonReadOnlyBareQt(benchmark::State &state)
{
    const QJsonArray items = QJsonDocument::fromJson(body()).object().value(QLatin1StringView("items")).toArray();
    for (auto _ : state) {
        QList<BenchRecord> records;
        records.reserve(items.size());
        for (const QJsonValue &item : items)
            records.append(rawRecord(item.toObject()));
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_JsonReadOnlyBareQt)->Unit(benchmark::kMicrosecond);

// The whole way from bytes to records, with a new document in each iteration.
void BM_JsonParseAndRead(benchmark::State &state)
{
    for (auto _ : state) {
        QList<BenchRecord> records = readBody(QJsonDocument::fromJson(body()));
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.SetBytesProcessed(state.iterations() * body().size());
}
BENCHMARK(BM_JsonParseAndRead)->Unit(benchmark::kMicrosecond);

// The largest reply the HTTP client accepts, decoded as the client does on the UI thread: the cost of
// the longest pause a reply can cause there.
void BM_JsonParseLargestReply(benchmark::State &state)
{
    const qint64 limit = velmora::network::HttpClientOptions().maxResponseBytes;
    // Estimates the count from the average record size: a body of 300,000 bytes means 300 a
    // record, so a limit of 3,000,000 gives 10,000. The average is rounded down and larger indexes
    // take more digits, so the loop below cuts the count by about 3% (10,000 to 9,700) until the
    // body fits.
    int count = int(limit / (body().size() / 1000));
    QByteArray largest = makeBody(count);
    while (largest.size() > limit)
        largest = makeBody(count = count * 97 / 100);
    for (auto _ : state) {
        // The brackets make the body the one element of an array, so the parsed text is two bytes
        // longer than `largest`. Joining them is part of the measured time.
        QJsonDocument document = QJsonDocument::fromJson("[" + largest + "]");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * largest.size());
}
BENCHMARK(BM_JsonParseLargestReply)->Unit(benchmark::kMillisecond);

// Covers making the items and formatting their strings as well as the final toJson().
void BM_JsonOrderedWrite(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray bytes = makeBody(1000);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_JsonOrderedWrite)->Unit(benchmark::kMicrosecond);

} // namespace
