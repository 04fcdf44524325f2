#pragma once

// What the composer holds for the next text besides the text itself: the quoted message, the mentions
// picked for it (with the text each was written with) and whether the member picker is open, and
// whether a text is being sent (one at a time). A send takes all of it.

#include "features/im/chat/composer_input_rules.h"
#include "features/im/chat/im_chat_entry.h"
#include "features/im/chat/im_chat_outbox.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace velmora::im {

class ImChatContext;

class ImChatDraft : public QObject
{
    Q_OBJECT
public:
    // Works for `chat`, which outlives it.
    explicit ImChatDraft(const ImChatContext &chat, QObject *parent = nullptr);

    // The quote that goes with the next text; none clears it.
    void setReplyDraft(std::optional<ImReplyComposerDraft> draft);
    const std::optional<ImReplyComposerDraft> &replyDraft() const { return m_replyDraft; }
    // The row becomes the quote (rows without an id of 1 or more are not quoted).
    void quote(const ImChatEntry &row);

    // True when the composer's text and selection open the member picker now: the chat open, no picker
    // open, no send under way, a group conversation of the list, the signed-in user known, and a caret
    // right after an "@" that starts a mention.
    bool wantsMentionPicker(const QString &text, qsizetype selectionStart, qsizetype selectionEnd) const;
    bool isMentionPickerOpen() const { return m_mentionPickerOpen; }
    void setMentionPickerOpen(bool open) { m_mentionPickerOpen = open; }
    // The picker's choice: records the mentions and gives the composer's new text and caret.
    ImComposerEdit applyMentionPickerResult(const QString &text, const ImMentionPickerResult &result);
    const ImComposerMentions &mentions() const { return m_mentions; }

    // A text send starts: what goes with `text` (the quote, and the mentions still written in it); the
    // draft is empty afterwards and isSending() until sendEnded().
    ImOutgoingExtras takeForSending(const QString &text);
    void sendEnded();
    bool isSending() const { return m_sending; }

Q_SIGNALS:
    // The quote or the sending state changed.
    void changed();

private:
    qint64 myUserId() const;

    const ImChatContext &m_chat;
    std::optional<ImReplyComposerDraft> m_replyDraft;
    ImComposerMentions m_mentions;
    QHash<qint64, QString> m_mentionTexts; // the text each mention was written with
    bool m_mentionPickerOpen = false;
    bool m_sending = false;
};

} // namespace velmora::im
