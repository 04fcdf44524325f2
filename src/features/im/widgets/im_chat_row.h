#pragma once

#include "features/im/content/text_range.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

// What one row of the conversation list shows, worked out from the timeline entry and the screen's state
// (content parsed, URLs resolved, captions chosen). The row widgets draw it and nothing else.
enum class ImChatRowKind { time, groupCall, systemLine, message };

enum class ImBubbleBodyKind {
    text,        // selectable text, optionally with mention ranges and a meeting join button
    plain,       // text that cannot be selected: a recalled message, the fallback of unreadable content
    image,
    video,
    audio,
    file,
    location,
    contactCard,
    reply,
};

struct ImChatRow
{
    QString key;
    ImChatRowKind kind = ImChatRowKind::message;
    qreal estimatedHeight = 88;
    // The time label, the system line's caption, the group-call card's caption, or a message's text.
    QString text;
    bool groupCallIsVideo = false;

    // Message rows.
    bool mine = false;
    bool usesBubble = true;
    ImBubbleBodyKind body = ImBubbleBodyKind::text;
    bool italic = false;
    QList<ImTextRange> mentions;  // highlighted ranges of `text`
    QString joinMeetingLabel;     // a join button under the text when not empty
    QString mediaUrl;             // image, video and audio, resolved; the contact card's avatar
    QString audioKey;             // the audio tile's row key
    std::optional<double> audioSeconds;
    QString fileName;
    QString locationLabel;
    bool locationHasCoordinates = false;
    double locationLat = 0;       // with coordinates
    double locationLng = 0;
    QString cardTitle;            // "联系人" already put in place of an empty title
    QString cardLetter;           // shown without an avatar picture
    QString cardLoginId;
    qint64 cardUserId = 0;
    QString quoteAuthor;          // reply rows
    QString quotePreview;
    bool pending = false;
    bool failed = false;
    bool localReplay = false;
    QString readLabel;            // "已读" or "未读" on the one row that carries it

    friend bool operator==(const ImChatRow &, const ImChatRow &) = default;
};

// Changes whenever anything the row shows changes (the list re-fills only rows whose revision moved).
quint64 imChatRowRevision(const ImChatRow &model);

// The widget kind of a row: rows of one kind share widgets.
int imChatRowWidgetKind(const ImChatRow &model);

} // namespace velmora::im
