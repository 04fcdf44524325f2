#include "features/im/chat/im_chat_rows.h"

#include "features/im/content/call_log_content.h"
#include "features/im/content/group_call_content.h"
#include "features/im/chat/row_heights.h"
#include "features/im/content/contact_card.h"
#include "features/im/content/group_event_caption.h"
#include "features/im/content/media_url.h"
#include "features/im/content/mention_spans.h"
#include "features/im/content/message_content_readers.h"

#include <QHash>
#include <QJsonValue>

namespace velmora::im {
namespace {

// The types drawn without a bubble; everything else (text, recall, reply, unknown types) gets one.
bool usesBubble(const QString &type)
{
    static const QStringList bare{QStringLiteral("image"),        QStringLiteral("file"),        QStringLiteral("audio"),
                                  QStringLiteral("video"),        QStringLiteral("location"),    QStringLiteral("contact_card"),
                                  QStringLiteral("group_event"),  QStringLiteral("group_notice"), QStringLiteral("call_log"),
                                  QStringLiteral("group_call")};
    return type == QStringLiteral("reply") || !bare.contains(type);
}

// Id 42 gives "id_42"; id 0 with client id "a1" gives "cid_a1"; with neither the key is empty and
// the caller chooses a substitute. An entry that later gains an id of 1 or more changes its key
// from the "cid_" form to the "id_" form.
QString baseKey(const ImChatEntry &line)
{
    if (line.id && *line.id >= 1)
        return QStringLiteral("id_%1").arg(*line.id);
    if (line.clientMsgId && !line.clientMsgId->isEmpty())
        return QStringLiteral("cid_") + *line.clientMsgId;
    return {};
}

// Replaces a body that cannot be shown. It returns nothing, so fillBody can write `return
// standIn(...)` to stop before it sets fields of the real body.
void standIn(ImChatRow &model, const QString &text, bool italic = false)
{
    model.body = ImBubbleBodyKind::plain;
    model.text = text;
    model.italic = italic;
}

// Each branch parses first and sets its body kind only once the content proved usable, so a row
// does not claim a picture or file it has no data for.
void fillBody(ImChatRow &model, const ImChatEntry &line, const QString &type, const QString &content,
              const ImChatRowContext &context)
{
    // An empty base URL means the context sets none, and the resolver is then called without one.
    const auto resolve = [&context](const QString &pathOrUrl) {
        return context.mediaBaseUrl.isEmpty() ? imResolveMediaUrl(pathOrUrl)
                                              : imResolveMediaUrl(pathOrUrl, context.mediaBaseUrl);
    };
    const bool group = context.conversation && context.conversation->isGroupConversation();
    auto mentionText = [&](const QString &text) {
        model.body = ImBubbleBodyKind::text;
        model.text = text;
        if (line.mentionAll || !line.mentionedUserIds.isEmpty()) {
            // Members are passed on only for a group with an id of 1 or more; otherwise the tokens
            // are built without them.
            const auto members = group && context.conversation->id >= 1 ? context.members : std::nullopt;
            model.mentions = imMentionRanges(text, imMentionTokens(line.mentionAll, line.mentionedUserIds, members));
        }
        // The callback is optional; when it is set, it decides from the text which join label the
        // row gets.
        if (context.meetingJoinLabel)
            model.joinMeetingLabel = context.meetingJoinLabel(text);
    };

    if (type == QStringLiteral("image")) {
        // A failed parse becomes an empty string, so one check after resolving covers both
        // unreadable content and an address that resolves to nothing.
        const QString url = resolve(imTryParseImageContentUrl(content).value_or(QString()));
        if (url.isEmpty())
            return standIn(model, QStringLiteral("[图片]"));
        model.body = ImBubbleBodyKind::image;
        model.mediaUrl = url;
    } else if (type == QStringLiteral("file")) {
        const auto file = imTryParseFilePayload(content);
        if (!file)
            return standIn(model, QStringLiteral("[文件]"));
        model.body = ImBubbleBodyKind::file;
        model.fileName = file->name;
        model.mediaUrl = resolve(file->url);
    } else if (type == QStringLiteral("audio")) {
        const auto audio = imTryParseAudioPayload(content);
        if (!audio)
            return standIn(model, QStringLiteral("语音消息"), true);
        model.body = ImBubbleBodyKind::audio;
        model.mediaUrl = resolve(audio->url);
        model.audioSeconds = audio->durationSec;
        // Id 42, client id "a1" and time 1000 give "42_a1_1000". Missing parts become 0 or an
        // empty piece, as in "0_a1_1000" for an entry without an id.
        model.audioKey = QStringLiteral("%1_%2_%3")
                            .arg(line.id.value_or(0))
                            .arg(line.clientMsgId.value_or(QString()))
                            .arg(line.createdAt.value_or(0));
    } else if (type == QStringLiteral("video")) {
        const QString url = resolve(imTryParseVideoContentUrl(content).value_or(QString()));
        if (url.isEmpty())
            return standIn(model, QStringLiteral("视频消息"), true);
        model.body = ImBubbleBodyKind::video;
        model.mediaUrl = url;
    } else if (type == QStringLiteral("contact_card")) {
        const auto card = ImContactCardPayload::tryParse(content);
        if (!card)
            return standIn(model, QStringLiteral("[名片]"));
        model.body = ImBubbleBodyKind::contactCard;
        model.cardTitle = card->displayTitle().isEmpty() ? QStringLiteral("联系人") : card->displayTitle();
        model.cardLoginId = card->loginId;
        model.cardUserId = card->userId;
        model.cardLetter = imContactCardAvatarLetter(*card);
        // A blank avatar address stays empty instead of being resolved against the base.
        model.mediaUrl = card->avatarUrl.trimmed().isEmpty() ? QString() : resolve(card->avatarUrl.trimmed());
    } else if (type == QStringLiteral("location")) {
        const auto [lat, lng] = imTryParseLocationLatLng(content);
        model.body = ImBubbleBodyKind::location;
        model.locationLabel = imTryParseLocationLabel(content).value_or(QStringLiteral("位置"));
        // Both coordinates are needed. 0 is a valid latitude and longitude, so the zeros filled in
        // below cannot show that one is missing; this flag does, and it is what a tap checks.
        model.locationHasCoordinates = lat.has_value() && lng.has_value();
        model.locationLat = lat.value_or(0);
        model.locationLng = lng.value_or(0);
    } else if (type == QStringLiteral("reply")) {
        mentionText(content);
        // Has to follow mentionText, which sets the body to plain message text.
        model.body = ImBubbleBodyKind::reply;
        model.quoteAuthor = context.quoteAuthor ? context.quoteAuthor(line.replySenderId.value_or(0)) : QString();
        const QString preview = line.replyPreview.value_or(QString()).trimmed();
        // A missing preview and one of spaces only both get the placeholder, so the quote is not
        // blank.
        model.quotePreview = preview.isEmpty() ? QStringLiteral("「消息」") : preview;
    } else if (type == QStringLiteral("recall")) {
        standIn(model, content, true);
    } else {
        // Text and all types not matched above end here, so an unknown type shows its raw content.
        mentionText(content);
        if (!group)
            model.mentions.clear(); // mentions are highlighted in groups only
    }
}

} // namespace

QList<ImChatRow> imChatRowsOf(const QList<ImChatEntry> &lines, const ImChatRowContext &context)
{
    QList<ImChatRow> models;
    models.reserve(lines.size());
    QHash<QString, int> seen;
    auto unique = [&seen](const QString &key) {
        // The count is read before it is raised: the first "id_7" stays as it is, the next become
        // "id_7#1" and "id_7#2".
        const int count = seen[key]++;
        return count == 0 ? key : key + QStringLiteral("#%1").arg(count);
    };

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ImChatEntry &line = lines[i];
        ImChatRow model;
        model.estimatedHeight = imRoughLineHeight(line);
        if (line.kind == ImMsgKind::time) {
            model.kind = ImChatRowKind::time;
            model.text = line.timeLabel.value_or(QString());
            // A separator belongs to the row after it.
            const QString next = i + 1 < lines.size() ? baseKey(lines[i + 1]) : QString();
            // A separator before entry 42 gets "time_id_42", which does not change when its label
            // does. If it is the last line, or the next one has no key of its own, the label is
            // used instead.
            model.key = unique(QStringLiteral("time_") + (next.isEmpty() ? model.text : next));
            models.append(model);
            continue;
        }
        // A missing type counts as text, and " Image " is read as "image", so the comparisons
        // below need only lower case.
        const QString type = line.contentType.value_or(QStringLiteral("text")).trimmed().toLower();
        const QString content = line.body.value_or(QString());
        const QString key = baseKey(line);
        // Entries without any id become "row", "row#1" and so on, so their keys depend on their
        // order in the list.
        model.key = unique(key.isEmpty() ? QStringLiteral("row") : key);
        model.mine = line.isMine;

        if (type == QStringLiteral("group_call")) {
            model.kind = ImChatRowKind::groupCall;
            const auto payload = imTryParseGroupCallPayload(content);
            model.text = payload ? imGroupCallCardCaption(*payload, line.isMine) : QStringLiteral("群通话");
            // Only a JSON true counts; a missing field, the number 1 or the string "true" leaves
            // it an audio call.
            model.groupCallIsVideo = payload && payload->value(QStringLiteral("is_video")) == QJsonValue(true);
        } else if (type == QStringLiteral("group_event") || type == QStringLiteral("group_notice") ||
                   type == QStringLiteral("call_log")) {
            model.kind = ImChatRowKind::systemLine;
            model.text = type == QStringLiteral("call_log") ? imFormatCallLogCaption(content, line.isMine)
                                                           : imFormatGroupEventLine(type, content);
        } else {
            model.kind = ImChatRowKind::message;
            model.usesBubble = usesBubble(type);
            fillBody(model, line, type, content, context);
            model.pending = line.isPending;
            model.failed = line.isFailed;
            model.localReplay = line.isLocalReplay;
            const qint64 id = line.id.value_or(0);
            // At most one row gets the label: the index counts all lines, separators included, and
            // the line must be one's own, sent and stored under a positive id. With the peer's
            // mark at 50, id 42 shows as read and id 51 as unread.
            if (context.readLabelIndex == i && line.isMine && !line.isPending && !line.isFailed && !line.isLocalReplay && id > 0)
                model.readLabel = context.peerReadThroughId >= id ? QStringLiteral("已读") : QStringLiteral("未读");
        }
        models.append(model);
    }
    return models;
}

} // namespace velmora::im
