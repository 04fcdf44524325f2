#include "features/im/data/im_replay_store.h"

#include "core/async/run_on_worker.h"
#include "core/async/time_source.h"
#include "core/json/json_reader.h"
#include "core/storage/queued_file_writer.h"

#include <QCoro/QCoroFuture>
#include <QJsonDocument>
#include <QStandardPaths>

#include <algorithm>
#include <string>

namespace velmora::im {
namespace {

QCoro::Task<> nothingToDo()
{
    co_return;
}

QCoro::Task<> refuse(std::string why)
{
    throw storage::FileWriteError(why);
    co_return;
}

// Completes when both changes, already queued, have completed.
QCoro::Task<> both(QCoro::Task<> first, QCoro::Task<> second)
{
    co_await std::move(first);
    co_await std::move(second);
}

// The object elements of a stored array read by readObject; empty for a missing file, a text that is
// not a JSON array, or an element that does not read.
template <typename F>
auto decodeStoredList(const std::optional<QByteArray> &text, F &&readObject)
{
    using List = decltype(json::readObjectList(QJsonArray(), readObject));
    if (!text || text->isEmpty())
        return List();
    const QJsonDocument document = QJsonDocument::fromJson(*text);
    if (!document.isArray())
        return List();
    try {
        return json::readObjectList(document.array(), readObject);
    } catch (const json::JsonReadError &) {
        return List();
    }
}

template <typename F>
auto readStoredList(const QString &filePath, F &&readObject)
{
    return decodeStoredList(storage::QueuedFileWriter::shared().read(filePath, ImReplayStore::kMaxFileBytes), readObject);
}

// The first kMaxInlineContent code units of a content, one fewer rather than split a surrogate pair.
QString cutContent(const QString &content)
{
    qsizetype length = ImReplayStore::kMaxInlineContent;
    if (content.at(length - 1).isHighSurrogate())
        --length;
    return content.left(length);
}

template <typename T>
QByteArray encodeList(const QList<T> &items, qsizetype from)
{
    json::OrderedJsonArray array;
    for (qsizetype i = from; i < items.size(); ++i)
        array.append(items[i].toJson());
    return array.toJson();
}

QByteArray joinedArray(QList<QByteArray> elements)
{
    return '[' + elements.join(',') + ']';
}

// The cache file and the long contents' file of the newest of the last `count` messages whose whole
// JSON array fits the file limit (so that each file does), oldest first.
std::pair<QByteArray, QByteArray> encodeNewestWithinLimit(const QList<ImMessage> &messages, qsizetype count)
{
    QList<QByteArray> kept;
    QList<QByteArray> whole;
    qint64 bytes = 2; // the brackets
    for (qsizetype i = messages.size() - 1; i >= messages.size() - count; --i) {
        QByteArray element = messages[i].toJson().toJson();
        if (bytes + element.size() + (kept.isEmpty() ? 0 : 1) > ImReplayStore::kMaxFileBytes)
            break;
        bytes += element.size() + (kept.isEmpty() ? 0 : 1);
        if (messages[i].content.size() > ImReplayStore::kMaxInlineContent) {
            ImMessage cut = messages[i];
            cut.content = cutContent(cut.content);
            whole.append(std::move(element));
            element = cut.toJson().toJson();
        }
        kept.append(std::move(element));
    }
    std::reverse(kept.begin(), kept.end());
    std::reverse(whole.begin(), whole.end());
    return {joinedArray(std::move(kept)), whole.isEmpty() ? QByteArray() : joinedArray(std::move(whole))};
}

// The outbox keeps an entry with a client message id that is at most seven days old; one made "in the
// future" stays. Compared without subtracting the stored time, which may be any 64-bit value.
bool keepsPending(const ImPendingLocal &entry, qint64 nowSeconds)
{
    return !entry.clientMsgId.isEmpty() && entry.createdAt >= nowSeconds - ImReplayStore::kPendingMaxAgeSeconds;
}

qint64 nowSeconds()
{
    const qint64 ms = async::timeSource().wallMs();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); // whole seconds, rounded down
}

} // namespace

QString defaultImLocalCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/im_local");
}

ImReplayStore::ImReplayStore(QString folder, qint64 userId)
{
    if (userId > 0)
        m_userFolder = folder + u'/' + QString::number(userId);
}

QString ImReplayStore::replayFilePath(qint64 conversationId) const
{
    if (m_userFolder.isEmpty())
        return {};
    return m_userFolder + QStringLiteral("/replay_") + QString::number(conversationId) + QStringLiteral(".json");
}

QString ImReplayStore::pendingFilePath(qint64 conversationId) const
{
    if (m_userFolder.isEmpty())
        return {};
    return m_userFolder + QStringLiteral("/pending_") + QString::number(conversationId) + QStringLiteral(".json");
}

QString ImReplayStore::longContentsFilePath(qint64 conversationId) const
{
    if (m_userFolder.isEmpty())
        return {};
    return m_userFolder + QStringLiteral("/replay_") + QString::number(conversationId) + QStringLiteral("_long.json");
}

QCoro::Task<> ImReplayStore::save(qint64 conversationId, const QList<ImMessage> &messages) const
{
    if (m_userFolder.isEmpty())
        return nothingToDo();
    const qsizetype count = std::min(messages.size(), kMaxCachedMessages);
    auto [cache, longContents] = encodeNewestWithinLimit(messages, count);
    auto &files = storage::QueuedFileWriter::shared();
    // The whole contents first, so that a cut one in the cache always has them beside it.
    QCoro::Task<> writingLong = longContents.isEmpty() ? files.remove(longContentsFilePath(conversationId))
                                                       : files.write(longContentsFilePath(conversationId), std::move(longContents));
    QCoro::Task<> writingCache = files.write(replayFilePath(conversationId), std::move(cache));
    return both(std::move(writingLong), std::move(writingCache));
}

QList<ImMessage> ImReplayStore::load(qint64 conversationId) const
{
    if (m_userFolder.isEmpty())
        return {};
    return readStoredList(replayFilePath(conversationId), &ImMessage::fromJson);
}

QCoro::Task<QList<ImMessage>> ImReplayStore::loadLongMessages(qint64 conversationId) const
{
    if (m_userFolder.isEmpty())
        co_return QList<ImMessage>();
    auto reading = storage::QueuedFileWriter::shared().readInBackground(longContentsFilePath(conversationId), kMaxFileBytes);
    const std::optional<QByteArray> text = co_await std::move(reading);
    const QFuture<QList<ImMessage>> decoding = async::runOnWorker<QList<ImMessage>>([text] { return decodeStoredList(text, &ImMessage::fromJson); });
    QList<ImMessage> messages = co_await decoding;
    co_return messages;
}

bool ImReplayStore::mayBeCut(const ImMessage &message)
{
    return message.content.size() >= kMaxInlineContent - 1;
}

QCoro::Task<> ImReplayStore::savePending(qint64 conversationId, const QList<ImPendingLocal> &entries) const
{
    if (m_userFolder.isEmpty())
        return nothingToDo();
    const qint64 now = nowSeconds();
    QList<ImPendingLocal> kept;
    kept.reserve(entries.size());
    for (const ImPendingLocal &entry : entries) {
        if (keepsPending(entry, now))
            kept.append(entry);
    }
    const qsizetype from = std::max<qsizetype>(0, kept.size() - kMaxPendingEntries);
    QByteArray text = encodeList(kept, from);
    if (text.size() > kMaxFileBytes)
        return refuse("the outbox would take " + std::to_string(text.size()) + " bytes, more than the limit");
    // In place before the call returns: a message shown as pending survives the process being killed.
    return storage::QueuedFileWriter::shared().writeNow(pendingFilePath(conversationId), std::move(text));
}

QList<ImPendingLocal> ImReplayStore::loadPending(qint64 conversationId) const
{
    if (m_userFolder.isEmpty())
        return {};
    QList<ImPendingLocal> entries = readStoredList(pendingFilePath(conversationId), &ImPendingLocal::fromJson);
    const qint64 now = nowSeconds();
    entries.removeIf([now](const ImPendingLocal &entry) { return !keepsPending(entry, now); });
    return entries;
}

QCoro::Task<> ImReplayStore::clearConversationLocalCache(qint64 conversationId) const
{
    if (m_userFolder.isEmpty())
        return nothingToDo();
    auto &files = storage::QueuedFileWriter::shared();
    // Every removal is queued before any is awaited, so a load right after the call sees none.
    QCoro::Task<> removingCache = both(files.remove(longContentsFilePath(conversationId)),
                                       files.remove(replayFilePath(conversationId)));
    return both(std::move(removingCache), files.remove(pendingFilePath(conversationId)));
}

const state::Provider<QString> imLocalCacheFolderProvider([](state::Ref) {
    return defaultImLocalCacheFolder();
});

} // namespace velmora::im
