#pragma once

// The outbox of one open conversation: every message the screen sends goes through it. A message
// becomes an entry at once, is stored (on the file system before it shows as a pending row, so a
// client killed the next moment still has it), then posted with a client message id made on this
// device. Accepted, it leaves the outbox (accepted() hands it to whoever shows it until a loaded page
// holds the message); refused or lost, it stays as a failed entry that is sent again, with the same
// client message id, after 2, 4, 8 and then every 16 seconds (checked every 4 seconds while the screen
// is open), or at once by hand. One's own message is never unread: a send posts no read mark.

#include "features/im/chat/im_chat_entry.h"
#include "features/im/data/im_pending_local.h"

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace velmora::async {
class Timer;
}

namespace velmora::im {

// The message a text quotes, picked by the quote action and sent with the next text.
struct ImReplyComposerDraft
{
    qint64 messageId = 0;
    qint64 senderId = 0;
    QString contentType;
    QString excerpt;

    friend bool operator==(const ImReplyComposerDraft &, const ImReplyComposerDraft &) = default;
};

// What travels with a composer text besides the text; media messages send none of it.
struct ImOutgoingExtras
{
    std::optional<ImReplyComposerDraft> replyDraft;
    QList<qint64> mentionUserIds;
    bool mentionAll = false;
};

class ImChatOutbox : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kAutoRetryInterval{4};

    // Works for `conversationId` through the container's repository, signed-in profile and store.
    // An id below 1 sends and stores nothing.
    ImChatOutbox(state::ProviderContainer &container, qint64 conversationId, QObject *parent = nullptr);
    ~ImChatOutbox() override;

    qint64 conversationId() const { return m_conversationId; }
    // In send order.
    const QList<ImPendingLocal> &entries() const { return m_entries; }

    // Puts the stored outbox in place of the entries (the opening load). Stored entries still marked
    // "pending" were cut short when the client stopped; they wait for reviveInterrupted().
    void restore(QList<ImPendingLocal> stored);
    // Once the first page of messages has loaded (and has taken away what the service already holds):
    // the restored entries still pending become failed and due now, so the next pass sends them. True
    // when any did; the outbox is then stored.
    bool reviveInterrupted();
    // The list build removed entries the service already holds: keeps the rest and stores them.
    void replaceAfterConfirmation(QList<ImPendingLocal> remaining);

    // Sends a new message: trimmed content, the entry stored, then posted. True when the service
    // accepted it (also when the screen closed afterwards); false when nothing was sent (an id below
    // 1, empty content) or the post failed (the entry is then failed, and sendFailed() tells the screen).
    QCoro::Task<bool> dispatch(QString content, QString contentType, ImOutgoingExtras extras = {});
    // Sends one outbox row again with its client message id (the resend action and the automatic
    // pass); a failure only reschedules it. True when the service took it.
    QCoro::Task<bool> retry(ImChatEntry row);
    // Sends again, one after the other, the failed entries whose time has come.
    QCoro::Task<> autoRetryFailed();
    // Runs autoRetryFailed() every 4 seconds of the time source from now on.
    void startAutoRetry();

    // Drops every entry, unsent ones included (the conversation's history was cleared), and stores the
    // empty outbox.
    void clear();

    // Stores the entries as they are now.
    QCoro::Task<> savePending();

    // The screen has gone: nothing changes the entries or reaches the screen any more; the timer
    // stops. Writes and posts already started finish.
    void close();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void changed();
    // The service took `entry`, which has just left the outbox: the conversation's messages and the list
    // should load again, and the entry stays shown until a loaded page holds its message.
    void accepted(const velmora::im::ImPendingLocal &entry);
    // A new message could not be sent.
    void sendFailed();

private:
    qint64 nowSeconds() const;
    void markFailed(const QString &clientMsgId);
    // The service took the entry: out of the entries, told by accepted() (nothing when a loaded page
    // confirmed it meanwhile).
    void takeAccepted(const QString &clientMsgId);
    void setStatusPending(const QString &clientMsgId);
    void saveInBackground();

    state::ProviderContainer &m_container;
    qint64 m_conversationId;
    QList<ImPendingLocal> m_entries;
    QSet<QString> m_interrupted; // restored while "pending", not yet revived
    std::unique_ptr<async::Timer> m_retryTimer;
    bool m_closed = false;
};

} // namespace velmora::im
