/*
 * Builds a fixed list of conversation rows for code that draws or measures them. Two helpers fill
 * in what rows of a kind share, and everyRowKind() then sets the fields particular to a body or
 * status before adding a copy to the list. The rows are plain data with fixed keys and texts, so
 * repeated calls give the same list, and no picture, clip or link is fetched here. Keys are unique
 * within the list and should stay so when a row is added.
 */
#pragma once

// One row of every kind the conversation list draws, on both sides and in every status.

#include "features/im/widgets/im_chat_row.h"

#include <QList>

namespace velmora::im::testing {

// Status flags and the estimated height keep the defaults of ImChatRow; callers set them where a
// row needs others.
inline ImChatRow messageRow(const QString &key, bool mine, ImBubbleBodyKind body, const QString &text = {})
{
    ImChatRow model;
    model.key = key;
    model.kind = ImChatRowKind::message;
    model.mine = mine;
    model.body = body;
    model.text = text;
    // Text, plain and reply bodies sit in a bubble. Pictures, video, audio, files, locations and
    // contact cards do not, so a new body kind counts as bubble-less until it is added here.
    model.usesBubble = body == ImBubbleBodyKind::text || body == ImBubbleBodyKind::plain || body == ImBubbleBodyKind::reply;
    return model;
}

inline ImChatRow noticeRow(const QString &key, ImChatRowKind kind, const QString &text)
{
    ImChatRow model;
    model.key = key;
    model.kind = kind;
    model.text = text;
    // The estimate depends on the kind: 44 for a time line, 100 for a group call and 88 for
    // whatever else is passed, such as a system line.
    model.estimatedHeight = kind == ImChatRowKind::time ? 44 : kind == ImChatRowKind::groupCall ? 100 : 88;
    return model;
}

inline QList<ImChatRow> everyRowKind()
{
    QList<ImChatRow> rows;
    rows << noticeRow(QStringLiteral("t1"), ImChatRowKind::time, QStringLiteral("昨天 21:05"));
    rows << messageRow(QStringLiteral("id_1"), false, ImBubbleBodyKind::text, QStringLiteral("你好，明天的会议改到下午三点 🙂"));
    // The tags are part of the message text, so this row shows whether a drawing treats such text
    // as markup.
    rows << messageRow(QStringLiteral("id_2"), true, ImBubbleBodyKind::text, QStringLiteral("<b>x</b> 收到"));

    ImChatRow mention = messageRow(QStringLiteral("id_3"), false, ImBubbleBodyKind::text, QStringLiteral("@全体成员 请查看 @Ann 的报价"));
    // Pairs of start and length in QString units. "@全体成员" takes 5 from position 0; after a space,
    // three characters and another space, "@Ann" takes 4 from position 10. Changing the text means
    // counting again.
    mention.mentions = {{0, 5}, {10, 4}};
    rows << mention;

    rows << messageRow(QStringLiteral("id_4"), false, ImBubbleBodyKind::text,
                       QStringLiteral("This is a long message that wraps over several lines so that the bubble reaches its widest, "
                                      "which is seventy-eight percent of the row. 这是一条很长的消息。"));

    ImChatRow invite = messageRow(QStringLiteral("id_5"), true, ImBubbleBodyKind::text,
                                      QStringLiteral("会议邀请 https://meet.example.test/j/123456789"));
    // The invitation remains an ordinary text row in a bubble; only this label sets it apart.
    invite.joinMeetingLabel = QStringLiteral("加入会议");
    rows << invite;

    ImChatRow reply = messageRow(QStringLiteral("id_6"), true, ImBubbleBodyKind::reply, QStringLiteral("好的，我来处理"));
    reply.quoteAuthor = QStringLiteral("张三");
    reply.quotePreview = QStringLiteral("合同第三条需要再确认一下付款时间");
    rows << reply;

    // The same body from the other side, so a reply appears both as an own and as a received
    // message.
    ImChatRow otherReply = messageRow(QStringLiteral("id_7"), false, ImBubbleBodyKind::reply, QStringLiteral("看一下"));
    otherReply.quoteAuthor = QStringLiteral("我");
    otherReply.quotePreview = QStringLiteral("「消息」");
    rows << otherReply;

    ImChatRow recall = messageRow(QStringLiteral("id_8"), false, ImBubbleBodyKind::plain, QStringLiteral("对方撤回了一条消息"));
    // A recalled message uses the plain body, so it keeps its bubble and differs by the italic
    // text.
    recall.italic = true;
    rows << recall;

    ImChatRow image = messageRow(QStringLiteral("id_9"), true, ImBubbleBodyKind::image);
    image.mediaUrl = QStringLiteral("https://cdn.example.test/photo.png");
    // Bodies without a bubble get their estimate by hand, since messageRow sets none.
    image.estimatedHeight = 200;
    rows << image;

    ImChatRow video = messageRow(QStringLiteral("id_10"), false, ImBubbleBodyKind::video);
    video.mediaUrl = QStringLiteral("https://cdn.example.test/clip.mp4");
    video.estimatedHeight = 180;
    rows << video;

    ImChatRow audio = messageRow(QStringLiteral("id_11"), false, ImBubbleBodyKind::audio);
    audio.mediaUrl = QStringLiteral("https://cdn.example.test/voice.m4a");
    audio.audioKey = QStringLiteral("11__1700000000");
    // A fractional length, so that code showing the duration has something to round.
    audio.audioSeconds = 3.2;
    audio.estimatedHeight = 76;
    rows << audio;

    ImChatRow file = messageRow(QStringLiteral("id_12"), true, ImBubbleBodyKind::file);
    file.fileName = QStringLiteral("2026年度采购合同（终稿）.pdf");
    file.estimatedHeight = 88;
    rows << file;

    ImChatRow location = messageRow(QStringLiteral("id_13"), false, ImBubbleBodyKind::location);
    location.locationLabel = QStringLiteral("上海市浦东新区世纪大道100号");
    // Set apart from the label, because a location may have a text without having coordinates.
    location.locationHasCoordinates = true;
    location.estimatedHeight = 96;
    rows << location;

    ImChatRow card = messageRow(QStringLiteral("id_14"), false, ImBubbleBodyKind::contactCard);
    card.cardTitle = QStringLiteral("李四");
    card.cardLoginId = QStringLiteral("lisi");
    card.cardLetter = QStringLiteral("李");
    card.estimatedHeight = 104;
    rows << card;

    rows << noticeRow(QStringLiteral("id_15"), ImChatRowKind::systemLine, QStringLiteral("Bo 邀请 Ann 加入群聊"));
    ImChatRow call = noticeRow(QStringLiteral("id_16"), ImChatRowKind::groupCall, QStringLiteral("张三 发起了群视频通话"));
    // noticeRow fills only the fields common to notices, so the video flag is added afterwards.
    call.groupCallIsVideo = true;
    rows << call;

    ImChatRow replay = messageRow(QStringLiteral("id_17"), true, ImBubbleBodyKind::text, QStringLiteral("来自本地缓存"));
    replay.localReplay = true;
    rows << replay;

    ImChatRow failed = messageRow(QStringLiteral("cid_a"), true, ImBubbleBodyKind::text, QStringLiteral("没有发出去"));
    // Failed, read and pending are shown on own messages, one status to a row, so none hides
    // another.
    failed.failed = true;
    rows << failed;

    ImChatRow read = messageRow(QStringLiteral("id_18"), true, ImBubbleBodyKind::text, QStringLiteral("已经发给你了"));
    read.readLabel = QStringLiteral("已读");
    rows << read;

    ImChatRow pending = messageRow(QStringLiteral("cid_b"), true, ImBubbleBodyKind::text, QStringLiteral("正在发送"));
    pending.pending = true;
    rows << pending;
    return rows;
}

} // namespace velmora::im::testing
