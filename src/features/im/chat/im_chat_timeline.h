#pragma once

// The messages of one open conversation as its screen lists them: the followed page (the newest one,
// or the window around the anchor), the replay cache that shows before it and is rewritten after each
// new page, and the entries at the end: the outbox's, and the accepted ones, which stay until a loaded
// page holds their message. The timeline loads the page again on request (events coalesced into a
// few loads), lets each page confirm the entries it holds, and tells changed() whenever any of it
// changes; build() gives the rows.

#include "features/im/chat/im_chat_outbox.h"
#include "features/im/chat/message_rows.h"
#include "features/im/data/im_conversation.h"
#include "features/im/data/im_message.h"
#include "features/im/data/im_pending_local.h"

#include "core/state/consumer_scope.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

namespace velmora::async {
class CoalescedRunner;
}

namespace velmora::im {

class ImChatContext;
class ImReplayStore;

// What a build gives: the rows, and what the header and the load-failure view read from the page.
struct ImChatTimelineBuild
{
    ImChatEntries entries;
    QList<ImMessage> items;         // the loaded page's; empty without one, or while a cleared history hides it
    qint64 peerReadThroughId = 0;
    bool failed = false;            // the followed load's last outcome is a failure
};

class ImChatTimeline : public QObject
{
    Q_OBJECT
public:
    // The pause between loads while events keep asking for them.
    static constexpr std::chrono::milliseconds kReloadSpacing{100};

    // Works for `chat`, which outlives it.
    explicit ImChatTimeline(const ImChatContext &chat, QObject *parent = nullptr);
    ~ImChatTimeline() override;

    ImChatOutbox *outbox() const { return m_outbox; }

    // Follows the page, shows the cache and the stored outbox, and starts the outbox's retries.
    void open();
    // Nothing changes or is stored from now on (writes and posts under way finish).
    void close();

    // The rows now, from the page as it is loaded, the cache and the entries. Entries the page holds
    // leave (the outbox is stored without them), a new page is written to the replay cache, and the
    // first loaded page revives the entries a stopped client left being sent.
    ImChatTimelineBuild build(std::optional<qint64> myUserId, const std::optional<ImConversation> &conversation);

    // Loads the page again: at once when nothing is loading, else once after the load under way.
    void reload();
    // Loads the page again now; completes when that load has ended, however it ended.
    QCoro::Task<> loadNow();
    // Drops the loaded page, so that whoever follows it loads it again.
    void invalidate();
    // Sends the failed entries after the current turn (the connection is back).
    void retrySoon();
    // Whether an entry with this client message id went through this chat's outbox.
    bool sentHere(const QString &clientMsgId) const { return m_sentHere.contains(clientMsgId); }
    // The history was cleared on the service: the page shown stays hidden until a load replaces it,
    // the cache is dropped, and the page loads again.
    void hideClearedHistory();
    // The cleared history's files went: the entries go too, the empty outbox is stored, and cleared()
    // tells it.
    void clearEntries();

    // How many event loads this timeline has started, and whether one is under way or asked for (tests
    // and benchmarks).
    int reloadsStarted() const;
    bool isReloading() const;

Q_SIGNALS:
    void changed();
    // The history is empty now, on the service and here: the screen shows it at once.
    void cleared();

private:
    QString anchorFamilyKey() const;
    void loadLocalNow();
    QCoro::Task<> loadLocal();
    void completeLongReplayMessages(const ImReplayStore &store);
    QCoro::Task<> loadLongReplayMessages(ImReplayStore store);
    void writeReplayCache(const QList<ImMessage> &items);
    QCoro::Task<> loadAfterAcceptance(QString clientMsgId);
    QList<ImPendingLocal> shownEntries() const;
    void keepUnconfirmed(const QList<ImPendingLocal> &remaining);

    const ImChatContext &m_chat;
    ImChatOutbox *m_outbox;
    async::CoalescedRunner *m_reloads;
    QList<ImMessage> m_replay;
    QList<ImMessage> m_lastCachedItems;
    QList<ImMessage> m_clearedItems;  // the page that a history clear emptied, hidden until it reloads
    QList<ImPendingLocal> m_accepted; // taken by the service, shown until a loaded page holds them
    QSet<QString> m_sentHere;         // client message ids of every entry this chat's outbox has held
    bool m_pageLoadedOnce = false;
    state::ConsumerScope m_scope;     // last: the subscription ends first
};

} // namespace velmora::im
