/*
 * Collects the quote and mentions for the next text and hands them over when a send starts. Picker
 * results fill the mentions, takeForSending() empties the draft and marks it as sending, and
 * sendEnded() must follow, or the mention picker stays blocked.
 */
#include "features/im/chat/im_chat_draft.h"

#include "features/im/chat/chat_local_store.h"
#include "features/im/chat/im_chat_context.h"
#include "features/im/chat/message_actions.h"

namespace velmora::im {

ImChatDraft::ImChatDraft(const ImChatContext &chat, QObject *parent)
    : QObject(parent)
    , m_chat(chat)
{
}

// 0 when nobody is signed in, which the callers treat as no user.
qint64 ImChatDraft::myUserId() const
{
    return imSignedInUserId(m_chat.container()).value_or(0);
}

void ImChatDraft::setReplyDraft(std::optional<ImReplyComposerDraft> draft)
{
    m_replyDraft = std::move(draft);
    Q_EMIT changed();
}

// A row without a content type is quoted as "text"; a new quote replaces the earlier one.
void ImChatDraft::quote(const ImChatEntry &row)
{
    const qint64 id = row.id.value_or(0);
    if (id < 1 || !m_chat.isOpen())
        return;
    const QString type = row.contentType.value_or(QStringLiteral("text")).toLower();
    setReplyDraft(ImReplyComposerDraft{id, row.senderId.value_or(0), type, imQuoteExcerptForDraft(row, type)});
}

bool ImChatDraft::wantsMentionPicker(const QString &text, qsizetype selectionStart, qsizetype selectionEnd) const
{
    if (m_mentionPickerOpen || m_sending || !m_chat.isOpen() || !m_chat.hasConversation())
        return false;
    const std::optional<ImConversation> conversation = m_chat.listedConversation();
    if (!conversation || !imIsMentionGroupType(conversation->type) || myUserId() < 1)
        return false;
    return imCaretTriggersMention(text, selectionStart, selectionEnd);
}

// The user's own id is not recorded, and a member picked twice keeps the text of the first pick.
ImComposerEdit ImChatDraft::applyMentionPickerResult(const QString &text, const ImMentionPickerResult &result)
{
    const qint64 me = myUserId();
    for (const ImMentionInsert &insert : result.inserts) {
        if (insert.userId != me && !m_mentionTexts.contains(insert.userId))
            m_mentionTexts.insert(insert.userId, insert.text);
    }
    return imApplyMentionPickerResult(text, m_mentions, result, me);
}

ImOutgoingExtras ImChatDraft::takeForSending(const QString &text)
{
    // A mention whose text was deleted from the draft is not sent.
    const ImComposerMentions kept = imMentionsKeptInText(m_mentions, m_mentionTexts, text);
    ImOutgoingExtras extras{std::exchange(m_replyDraft, std::nullopt), kept.userIds, kept.mentionAll};
    m_mentions = {};
    m_mentionTexts.clear();
    m_sending = true;
    Q_EMIT changed();
    return extras;
}

// Does not bring back the quote or mentions taken for the send.
void ImChatDraft::sendEnded()
{
    m_sending = false;
    Q_EMIT changed();
}

} // namespace velmora::im
