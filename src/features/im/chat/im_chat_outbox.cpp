/*
 * Holds one conversation's outgoing messages until the service accepts them, and sends them.
 * dispatch() adds an entry to m_entries, stores it, posts it, and then takes it out or marks it
 * failed; retry() posts again under the same client message id, and the timer feeds failed entries
 * that are due to retry() through autoRetryFailed(). restore() comes first, since
 * reviveInterrupted() works on the entries it found pending. After close() no new send starts, and
 * one under way reports its result without touching the entries.
 */
#include "features/im/chat/im_chat_outbox.h"

#include "features/im/chat/chat_local_store.h"
#include "features/im/chat/message_rows.h"
#include "features/im/chat/outbox_rules.h"
#include "features/im/content/reply_payload.h"
#include "features/im/data/im_client_msg_id.h"
#include "features/im/data/im_repository.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/navigation/page.h"
#include "screen_kit/failure_texts.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace velmora::im {

namespace {

// These values are part of the stored entries and are compared again after a restore, so a changed
// spelling would no longer match what is already on disk.
const QString kPending = QStringLiteral("pending");
const QString kFailed = QStringLiteral("failed");

QString failureText(std::exception_ptr failure) { return kit::failureText(failure, QStringLiteral("unknown")); }

} // namespace

ImChatOutbox::ImChatOutbox(state::ProviderContainer &container, qint64 conversationId, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_conversationId(conversationId)
{
}

ImChatOutbox::~ImChatOutbox() = default;

qint64 ImChatOutbox::nowSeconds() const
{
    // Whole seconds, with the fraction dropped: 12999 ms gives 12.
    return async::timeSource().wallMs() / 1000;
}

// Replaces the whole list, so it belongs before the first dispatch(): an entry added earlier would
// drop out of m_entries.
void ImChatOutbox::restore(QList<ImPendingLocal> stored)
{
    if (m_closed)
        return;
    m_entries = std::move(stored);
    m_interrupted.clear();
    // An entry stored as pending was left in the middle of a send that this object did not start.
    // Its id is remembered so that reviveInterrupted() can tell it from a send of its own.
    for (const ImPendingLocal &entry : std::as_const(m_entries)) {
        if (entry.status == kPending)
            m_interrupted.insert(entry.clientMsgId);
    }
    Q_EMIT changed();
}

bool ImChatOutbox::reviveInterrupted()
{
    if (m_closed || m_interrupted.isEmpty())
        return false;
    const qint64 now = nowSeconds();
    bool revived = false;
    for (ImPendingLocal &entry : m_entries) {
        // Both tests count: a message being sent right now is pending too, but its id is not in
        // m_interrupted, so it is not marked failed in the middle of its post.
        if (entry.status == kPending && m_interrupted.contains(entry.clientMsgId)) {
            entry = entry.copyWith(now, kFailed);
            revived = true;
        }
    }
    // Emptied so that a second call finds nothing to do until the next restore().
    m_interrupted.clear();
    if (revived) {
        Q_EMIT changed();
        saveInBackground();
    }
    return revived;
}

// Emits no changed(), unlike clear() and restore(), so a caller that needs the view updated has to
// see to it.
void ImChatOutbox::replaceAfterConfirmation(QList<ImPendingLocal> remaining)
{
    if (m_closed)
        return;
    m_entries = std::move(remaining);
    saveInBackground();
}

void ImChatOutbox::clear()
{
    if (m_closed)
        return;
    // A post under way is not stopped by this. When it succeeds, takeAccepted() finds no entry and
    // leaves the list alone.
    m_entries.clear();
    m_interrupted.clear();
    saveInBackground();
    Q_EMIT changed();
}

QCoro::Task<> ImChatOutbox::savePending()
{
    if (m_conversationId < 1 || m_closed)
        co_return;
    const qint64 conversationId = m_conversationId;
    // Copied before any wait, so the write holds the entries as they were at the call. After the
    // wait only locals are used, and this object may be gone by then.
    const QList<ImPendingLocal> entries = m_entries;
    // The store at hand is preferred because taking it needs no wait; only without one does this
    // wait for the store to settle. If there is still none, nothing is written and the task ends
    // without an error.
    std::optional<ImReplayStore> store = imSignedInReplayStore(m_container);
    if (!store) {
        auto settled = imSettledReplayStore(m_container);
        store = co_await settled;
    }
    if (!store)
        co_return;
    // Queued at once: writes reach the file in the order they were asked for.
    auto write = store->savePending(conversationId, entries);
    co_await write;
}

void ImChatOutbox::saveInBackground()
{
    // For callers that do not wait. The task runs up to its first wait before this returns, so the
    // entries are already copied when the caller goes on to change them.
    async::fireAndForget(savePending(), "im_outbox");
}

void ImChatOutbox::markFailed(const QString &clientMsgId)
{
    if (imMarkPendingFailed(m_entries, clientMsgId, nowSeconds()))
        Q_EMIT changed();
}

void ImChatOutbox::takeAccepted(const QString &clientMsgId)
{
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&clientMsgId](const ImPendingLocal &entry) { return entry.clientMsgId == clientMsgId; });
    if (found == m_entries.cend())
        return; // a loaded page confirmed it while the post was under way
    // A copy, because erase() invalidates the iterator and the signal below still needs the entry.
    const ImPendingLocal entry = *found;
    m_entries.erase(found);
    // Told before the change, so that whoever shows the entries never sees it gone.
    Q_EMIT accepted(entry);
    Q_EMIT changed();
}

void ImChatOutbox::setStatusPending(const QString &clientMsgId)
{
    for (ImPendingLocal &entry : m_entries) {
        if (entry.clientMsgId == clientMsgId) {
            // The time goes back to 0 along with the status, where a revived entry gets the
            // current second. An id that is not found changes nothing and emits nothing.
            entry = entry.copyWith(0, kPending);
            Q_EMIT changed();
            return;
        }
    }
}

QCoro::Task<bool> ImChatOutbox::dispatch(QString content, QString contentType, ImOutgoingExtras extras)
{
    const qint64 conversationId = m_conversationId;
    // Surrounding blanks are not sent: "  hi " goes out as "hi", and a message of blanks only is
    // refused.
    const QString text = content.trimmed();
    if (conversationId <= 0 || text.isEmpty() || m_closed)
        co_return false;
    // The object may be destroyed while the post is under way; the guard is tested before its
    // members are used again.
    const auto self = navigation::ownerGuard(this);
    const ImRepository repository = m_container.read(imRepositoryProvider);
    const std::optional<qint64> me = imSignedInUserId(m_container);
    const QList<qint64> mentionIds = imMentionIdsToSend(extras.mentionUserIds, me, extras.mentionAll);
    // The entry and the post share this id. A loaded page is matched with the entry by it, and
    // retry() sends it again, so it must stay the same for the message's whole life.
    const QString clientMsgId = imNewClientMsgId();

    ImPendingLocal entry;
    entry.clientMsgId = clientMsgId;
    entry.content = text;
    entry.contentType = contentType;
    entry.createdAt = nowSeconds();
    entry.mentionedUserIds = mentionIds;
    entry.mentionAll = extras.mentionAll;
    QString posted = text;
    QString postedType = contentType;
    std::optional<qint64> replyTo;
    // Only plain text can carry the quote; with another content type the draft is ignored. For
    // "ok" quoting message 17, the post gets the encoded payload, type "reply" and replyTo 17,
    // while the entry keeps "ok" and the quote in separate fields, from which retry() can build
    // the payload anew.
    if (extras.replyDraft && contentType == QLatin1String("text")) {
        const ImReplyComposerDraft &draft = *extras.replyDraft;
        posted = imEncodeReplyPayload(text, extras.mentionAll, mentionIds, draft.contentType, draft.excerpt,
                                      draft.senderId, draft.messageId);
        postedType = QStringLiteral("reply");
        replyTo = draft.messageId;
        entry.contentType = postedType;
        entry.quotedMessageId = draft.messageId;
        entry.quotedSenderId = draft.senderId;
        entry.quotedContentType = draft.contentType;
        entry.quotedPreview = draft.excerpt;
    }
    m_entries.append(entry);
    // The entry is in the stored outbox before it shows as pending (the store puts the file in place
    // before savePending() first waits), so a client killed the next moment still sends it on its next
    // opening. A failed write is no reason to keep the message back: it goes out all the same.
    auto stored = savePending();
    Q_EMIT changed();
    try {
        co_await stored;
    } catch (...) {
        log::write(u"im_outbox", u"store_failed_before_send",
                   {{QStringLiteral("error"), failureText(std::current_exception())}});
    }

    // The result is kept in a flag because C++ allows no co_await inside a catch block, and the
    // handling of a failure below has to wait for the store.
    bool sent = false;
    try {
        auto post = repository.sendMessage(conversationId, clientMsgId, posted, postedType, replyTo, mentionIds,
                                           extras.mentionAll);
        co_await post;
        sent = true;
    } catch (...) {
        log::write(u"im_outbox", u"send_failed", {{QStringLiteral("error"), failureText(std::current_exception())}});
    }
    if (!self || self->m_closed)
        co_return sent; // the stored entry leaves once a loaded page holds its client message id

    if (!sent) {
        // Marked before the signal and the write, so listeners and the stored outbox both find the
        // entry as failed.
        markFailed(clientMsgId);
        Q_EMIT sendFailed();
        try {
            auto stored = savePending();
            co_await stored;
        } catch (...) {
            log::write(u"im_outbox", u"store_failed", {{QStringLiteral("error"), failureText(std::current_exception())}});
        }
        co_return false;
    }

    // Out of the outbox (the service holds it now), but still on screen: the chat shows the entry until a
    // loaded page holds the message. One's own message is never unread, so no read mark follows.
    takeAccepted(clientMsgId);
    try {
        // Stores the list without the entry. A failed write is only logged: the result tells
        // whether the service took the message, and it did.
        auto stored = savePending();
        co_await stored;
    } catch (...) {
        log::write(u"im_outbox", u"store_failed", {{QStringLiteral("error"), failureText(std::current_exception())}});
    }
    co_return true;
}

QCoro::Task<bool> ImChatOutbox::retry(ImChatEntry row)
{
    const qint64 conversationId = m_conversationId;
    const QString clientMsgId = row.clientMsgId.value_or(QString());
    if (clientMsgId.isEmpty() || conversationId <= 0 || m_closed)
        co_return false;
    const auto self = navigation::ownerGuard(this);
    const ImRepository repository = m_container.read(imRepositoryProvider);
    // Comes before the post: autoRetryFailed() takes only failed entries, so the pending status
    // keeps a timer pass from sending the same message at the same time.
    setStatusPending(clientMsgId);
    saveInBackground();

    const QString body = row.body.value_or(QString());
    const QString contentType = row.contentType.value_or(QStringLiteral("text"));
    // A mention of everybody replaces the single ones: with mentionAll set, ids 5 and 7 are not
    // sent.
    const QList<qint64> mentionIds = row.mentionAll ? QList<qint64>() : row.mentionedUserIds;
    QString posted = body;
    std::optional<qint64> replyTo;
    // The row holds the readable body, so the reply payload is encoded again as in dispatch(). A
    // reply without a valid quoted id goes out with its plain body and no replyTo.
    if (contentType == QLatin1String("reply") && row.replyToMessageId.value_or(0) >= 1) {
        posted = imEncodeReplyPayload(body, row.mentionAll, mentionIds, row.replyContentType.value_or(QStringLiteral("text")),
                                      row.replyPreview.value_or(QString()), row.replySenderId.value_or(0),
                                      *row.replyToMessageId);
        replyTo = row.replyToMessageId;
    }

    bool sent = false;
    try {
        auto post = repository.sendMessage(conversationId, clientMsgId, posted, contentType, replyTo, mentionIds,
                                           row.mentionAll);
        co_await post;
        sent = true;
    } catch (...) {
        log::write(u"im_outbox", u"retry_failed", {{QStringLiteral("error"), failureText(std::current_exception())}});
    }
    // The entries are left as they are. One still stored as pending is noted as interrupted by the
    // next restore().
    if (!self || self->m_closed)
        co_return sent;
    // Both outcomes are saved in the background, so the caller has its answer without waiting for
    // the file, unlike in dispatch().
    if (sent) {
        takeAccepted(clientMsgId);
        saveInBackground();
    } else {
        markFailed(clientMsgId);
        saveInBackground();
    }
    co_return sent;
}

QCoro::Task<> ImChatOutbox::autoRetryFailed()
{
    if (m_closed || m_conversationId <= 0)
        co_return;
    const auto self = navigation::ownerGuard(this);
    const std::optional<qint64> me = imSignedInUserId(m_container);
    // A separate list, because m_entries changes during the waits in the loop. Entries go out one
    // after another in this order, each post ending before the next begins.
    const QList<ImPendingLocal> due = imPendingDueForRetry(m_entries, nowSeconds());
    for (const ImPendingLocal &entry : due) {
        if (!self || self->m_closed)
            co_return;
        // Another pass or a resend may have taken it, or a loaded page confirmed it, meanwhile.
        const bool stillDue = std::any_of(m_entries.cbegin(), m_entries.cend(), [&entry](const ImPendingLocal &now) {
            return now.clientMsgId == entry.clientMsgId && now.status == kFailed;
        });
        if (!stillDue)
            continue;
        ImChatEntry row = imChatEntryFromPending(entry, me);
        auto sending = self->retry(std::move(row));
        co_await sending;
    }
}

void ImChatOutbox::startAutoRetry()
{
    // An existing timer makes a second call do nothing, so the signal is connected only once.
    if (m_closed || m_conversationId <= 0 || m_retryTimer)
        return;
    m_retryTimer = async::timeSource().createTimer();
    // A tick does not wait for the pass before it. Passes that overlap are kept apart by the
    // status test in autoRetryFailed().
    connect(m_retryTimer.get(), &async::Timer::timeout, this,
            [this] { async::fireAndForget(autoRetryFailed(), "im_outbox"); });
    m_retryTimer->start(kAutoRetryInterval);
}

void ImChatOutbox::close()
{
    // No method here resets the flag, so closing is final. A post under way is not cancelled; it
    // finds the flag set when it returns.
    m_closed = true;
    if (m_retryTimer)
        m_retryTimer->stop();
}

} // namespace velmora::im
