/*
 * Fills an emptied store with a fixed set of friends, requests, chats and a group, dated backwards
 * from the service's clock. Two media files are stored first, since messages refer to their paths.
 * Messages then go straight into the store, oldest first within each conversation, and what
 * append() takes no argument for (quoted ids, mentions, read marks) is written onto the records
 * afterwards. ImState::post is not involved, so seeding sends no events and moves no read marks by
 * itself.
 */
#include "im_seed.h"

#include "im_store.h"
#include "service_state.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::testservice {
namespace {

// These ids have to match the accounts that ServiceState seeds; the store refers to users by
// number alone.
constexpr qint64 kAlice = 1001;
constexpr qint64 kBob = 1002;
constexpr qint64 kCarol = 1003;
constexpr qint64 kDave = 1004;
constexpr qint64 kErin = 1005;
constexpr qint64 kFrank = 1006;
constexpr qint64 kGrace = 1007;

// A 160x120 blue picture.
constexpr char kPictureBase64[] =
    "iVBORw0KGgoAAAANSUhEUgAAAKAAAAB4CAIAAAD6wG44AAAAzklEQVR42u3RAQ0AAAjDsOtDHRpRgo+nyRSsmT0VFwsAC7AAC7AAC7AAAxZgARZg"
    "ARZgAQYswAIswAIswAIswIAFWIAFWIAFWIABC7AAC7AAC7AAAxZgARZgARZgARZgwAIswAIswAIswIAFWIAFWIAFWIABuwBYgAVYgAVYgAUYsAAL"
    "sAALsAALMGABFmABFmABFmABBizAAizAAizAAgxYgAVYgAVYgAUYsAALsAALsAALsAADFmABFmABFmABBizAAizAAizAAgzYheYedWIbn4VDZXkA"
    "AAAASUVORK5CYII=";

// Message content is a string even when it is structured, so pictures, files, quotes and group
// events are packed into compact JSON.
QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Builds the content of a "reply" message. It carries a copy of the quoted sender, type and
// preview, so a client can draw the quote without looking the message up.
QString reply(const QString &body, const ImStoredMessage &quoted, const QString &preview)
{
    return json(QJsonObject{{"body", body},
                            {"reply_to_message_id", quoted.id},
                            {"reply_sender_id", quoted.senderId},
                            {"reply_content_type", quoted.contentType},
                            {"reply_preview", preview}});
}

} // namespace

void seedImWorkspace(ImStore &store, ServiceState &accounts)
{
    // The clock is read once, so all the times below keep their exact distances from each other.
    const qint64 now = accounts.now();
    // Times are in seconds: minutesAgo(185) is now - 11,100.
    const auto minutesAgo = [now](qint64 minutes) { return now - minutes * 60; };

    // The returned paths go into the messages as they are, without the origin that
    // ImRoutes::uploadAttachment puts in front.
    const QString picture = accounts.storeMedia(QStringLiteral("seed"), QStringLiteral("whiteboard.png"), "image/png",
                                                QByteArray::fromBase64(kPictureBase64));
    const QString notes = accounts.storeMedia(
        QStringLiteral("seed"), QStringLiteral("notes.txt"), "text/plain; charset=utf-8",
        QStringLiteral("季度评审会议纪要\n1. 新版引导流程本周五前定稿\n2. Q3 roadmap feedback due Friday\n").toUtf8());

    // Contacts.
    for (const auto &[a, b] : {std::pair{kAlice, kBob}, {kAlice, kCarol}, {kAlice, kDave}, {kBob, kCarol}, {kBob, kDave},
                                {kBob, kErin}, {kCarol, kErin}})
        store.makeFriends(a, b);
    // Friends are kept per user, so this text belongs to Alice's entry for Dave and leaves Dave's
    // entry for Alice alone.
    store.friends[kAlice][kDave] = QStringLiteral("Dave · 设计");
    // The ids follow the order of these appends. An "accepted" request is only a record of the
    // past: the friendship of Alice and Carol comes from the pairs above, not from this row.
    store.friendRequests.append({store.nextRequestId++, kAlice, kCarol, QStringLiteral("你好，我是 Alice"),
                                 minutesAgo(60 * 24 * 30), QStringLiteral("accepted")});
    store.friendRequests.append({store.nextRequestId++, kErin, kAlice, QStringLiteral("我是刘洋，市场部的同事"),
                                 minutesAgo(90), QStringLiteral("pending")});
    store.friendRequests.append({store.nextRequestId++, kAlice, kFrank, QStringLiteral("Hi Frank, this is Alice"),
                                 minutesAgo(45), QStringLiteral("pending")});
    store.blocks[kAlice].insert(kGrace, minutesAgo(60 * 24 * 3));

    // Alice and Bob, in English and Chinese, with a picture, a quote of it and a file.
    ImConversationRecord &bob = store.newDirect(kAlice, kBob, minutesAgo(60 * 24 * 7));
    store.append(bob, kBob, QStringLiteral("text"), QStringLiteral("Hi Alice, are we still on for the 3pm review?"),
                 minutesAgo(185));
    store.append(bob, kAlice, QStringLiteral("text"), QStringLiteral("Yes! 议程我已经发到群里了。"), minutesAgo(180));
    // Copied, not held by reference, so it stays usable whatever the next append does to the list
    // of messages. `quote` is a reference and is therefore finished before another message is
    // added.
    const ImStoredMessage photo = store.append(bob, kBob, QStringLiteral("image"), json(QJsonObject{{"url", picture}}),
                                               minutesAgo(178));
    ImStoredMessage &quote = store.append(bob, kAlice, QStringLiteral("reply"),
                                          reply(QStringLiteral("Looks great, thanks!"), photo, QStringLiteral("[图片]")),
                                          minutesAgo(176));
    // The quoted id is kept twice, in the JSON content and in this field, and the two must agree.
    quote.replyToMessageId = photo.id;
    store.append(bob, kBob, QStringLiteral("file"), json(QJsonObject{{"url", notes}, {"name", "会议纪要.txt"}}),
                 minutesAgo(40));
    store.append(bob, kBob, QStringLiteral("text"), QStringLiteral("See you then 👋"), minutesAgo(12));
    // The chat has six messages, so index 6 - 3 = 3 is the fourth, Alice's own quote. The file and
    // the last text, both from Bob, stay unread for her.
    bob.marks[kAlice].readThrough = bob.messages.at(bob.messages.size() - 3).id;
    bob.marks[kBob].readThrough = bob.lastMessageId();

    // Alice and Carol, in Chinese; all read.
    ImConversationRecord &carol = store.newDirect(kAlice, kCarol, minutesAgo(60 * 24 * 5));
    store.append(carol, kCarol, QStringLiteral("text"), QStringLiteral("Alice，明天的客户拜访改到上午十点了。"),
                 minutesAgo(60 * 26));
    store.append(carol, kAlice, QStringLiteral("text"), QStringLiteral("好的，收到！"), minutesAgo(60 * 25));
    store.append(carol, kCarol, QStringLiteral("text"), QStringLiteral("地址：上海市浦东新区世纪大道 100 号"),
                 minutesAgo(60 * 25 - 2));
    // Both marks are set by hand because append() was called directly; a message sent through
    // ImState::post would have moved its sender's mark.
    carol.marks[kAlice].readThrough = carol.lastMessageId();
    carol.marks[kCarol].readThrough = carol.lastMessageId();

    // The product group: Alice owns it, Bob administers it, and Alice keeps it pinned.
    ImConversationRecord &group = store.newGroup(kAlice, QStringLiteral("产品讨论组"), {kBob, kCarol, kDave},
                                                 minutesAgo(60 * 24 * 2));
    // member() returns a pointer, and Bob has to be in the list given to newGroup above for it to
    // point to anything.
    group.member(kBob)->role = QStringLiteral("admin");
    group.announcement = QStringLiteral("本周五前提交季度路线图反馈。");
    group.announcementUpdatedAt = minutesAgo(60 * 24);
    store.append(group, kAlice, QStringLiteral("group_event"),
                 json(QJsonObject{{"event", "group_created"}, {"text", "Alice Zhang 创建了群聊"}}),
                 minutesAgo(60 * 24 * 2));
    store.append(group, kBob, QStringLiteral("text"), QStringLiteral("大家好，新版本的设计稿已经更新。"), minutesAgo(240));
    ImStoredMessage &mention = store.append(group, kCarol, QStringLiteral("text"),
                                            QStringLiteral("@Alice Zhang 请看一下第三页的改动"), minutesAgo(230));
    // The mention is this list of ids; the "@Alice Zhang" in the text is only what readers see.
    mention.mentionedUserIds = {kAlice};
    const ImStoredMessage onboarding = store.append(group, kDave, QStringLiteral("text"),
                                                    QStringLiteral("The new onboarding flow looks much cleaner."),
                                                    minutesAgo(200));
    ImStoredMessage &agree = store.append(
        group, kAlice, QStringLiteral("reply"),
        reply(QStringLiteral("同意，下周一开始内测。"), onboarding, QStringLiteral("The new onboarding flow looks much cleaner.")),
        minutesAgo(195));
    agree.replyToMessageId = onboarding.id;
    // Keeps the id and not the reference, as two more messages are appended before it is needed.
    const qint64 agreeId = agree.id;
    store.append(group, kDave, QStringLiteral("image"), json(QJsonObject{{"url", picture}}), minutesAgo(30));
    store.append(group, kBob, QStringLiteral("text"), QStringLiteral("Roadmap draft is in the shared folder."),
                 minutesAgo(25));
    // Alice has read up to her own reply, which leaves Dave's picture and Bob's last text unread.
    // The pin sits in her mark too, so it holds for her alone.
    group.marks[kAlice].readThrough = agreeId;
    group.marks[kAlice].pinned = true;
    group.marks[kAlice].pinnedAt = minutesAgo(60 * 24);
}

} // namespace velmora::testservice
