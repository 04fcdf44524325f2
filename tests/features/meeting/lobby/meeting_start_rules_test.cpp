// The rules behind starting, scheduling and finding meetings: the default password, the invite
// configuration (picks, labels, policy and its notifications), the hub's number and clipboard rules,
// the scheduling form's start instant, password check and date text, and the history's filters.

#include "scoped_time_zone.h"
#include "features/meeting/application/meeting_start_options.h"
#include "features/meeting/lobby/meeting_history_filter.h"
#include "features/meeting/lobby/meeting_hub_rules.h"
#include "features/meeting/lobby/meeting_schedule_rules.h"

#include "core/env/app_env.h"

#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>


using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::meeting;

namespace {

TEST(MeetingDefaultPasswordTest, SixDigitsWithLeadingZerosKept)
{
    bool sawLeadingZero = false;
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString password = meetingDefaultNumericPassword();
        ASSERT_TRUE(isMeetingPasswordValid(password) && password.size() == 6) << password.toStdString();
        sawLeadingZero = sawLeadingZero || password.startsWith(u'0');
        seen.insert(password);
    }
    EXPECT_TRUE(sawLeadingZero);
    EXPECT_GT(seen.size(), 1900); // fresh draws, not one value
}

im::ImFriend friendRow(qint64 id, const QString &name)
{
    im::ImFriend row;
    row.id = id;
    row.fullName = name;
    return row;
}

TEST(MeetingInviteConfigControllerTest, PicksKeepTheirOrderAndLabels)
{
    MeetingInviteConfigController config;
    QSignalSpy changed(&config, &MeetingInviteConfigController::changed);
    config.toggleFriend(friendRow(30, u"carol"_s), true);
    config.addLookupUser({.id = 10, .loginId = u" erin "_s, .fullName = u"  "_s});
    config.addLookupUser({.id = 20, .loginId = u""_s, .fullName = u""_s});
    config.addLookupUser({.id = 0, .loginId = u"nobody"_s, .fullName = u"Nobody"_s}); // ignored, silently
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(config.inviteIds(), (QList<qint64>{30, 10, 20}));
    EXPECT_EQ(config.sortedInviteIds(), (QList<qint64>{10, 20, 30}));
    EXPECT_EQ(config.inviteLabel(30), u"carol"_s);
    EXPECT_EQ(config.inviteLabel(10), u"erin"_s);
    EXPECT_EQ(config.inviteLabel(20), u"#20"_s);

    // The same user found again keeps one invitee, labelled by the last pick.
    config.addLookupUser({.id = 30, .loginId = u"carol"_s, .fullName = u"Carol C."_s});
    EXPECT_EQ(config.inviteIds(), (QList<qint64>{30, 10, 20}));
    EXPECT_EQ(config.inviteLabel(30), u"Carol C."_s);

    config.toggleFriend(friendRow(30, u"carol"_s), false);
    config.removeInvitee(10);
    EXPECT_EQ(config.inviteIds(), (QList<qint64>{20}));
    EXPECT_FALSE(config.isInvited(30));
    config.clearPickedInvitees();
    EXPECT_TRUE(config.inviteIds().isEmpty() && config.inviteLabels().isEmpty());
}

TEST(MeetingInviteConfigControllerTest, OnlyAChangeOfPolicyNotifies)
{
    MeetingInviteConfigController config;
    QSignalSpy changed(&config, &MeetingInviteConfigController::changed);
    EXPECT_EQ(config.joinPolicy(), u"public_password"_s);
    config.setJoinPolicy(u"public_password"_s);
    config.setJoinPolicy(u"   "_s);
    EXPECT_EQ(changed.size(), 0);
    config.setJoinPolicy(u"invite_only"_s);
    EXPECT_TRUE(config.isInviteOnly());
    config.setJoinPolicy(u"invite_only"_s);
    EXPECT_EQ(changed.size(), 1);
    config.setJoinPolicy(QString());
    EXPECT_EQ(config.joinPolicy(), u"public_password"_s);
    EXPECT_EQ(changed.size(), 2);
}

TEST(MeetingHubRulesTest, NineDigitNumbers)
{
    EXPECT_TRUE(isNineDigitMeetingNumber(u"800000001"_s));
    for (const QString &text : {u""_s, u"80000001"_s, u"8000000012"_s, u"+80000001"_s, u"80000000a"_s, u" 80000001"_s})
        EXPECT_FALSE(isNineDigitMeetingNumber(text)) << text.toStdString();
}

TEST(MeetingHubRulesTest, WhatTheClipboardJoins)
{
    using Kind = MeetingClipboardJoin::Kind;
    const QString link = u"https://"_s + env::meetingInviteHost() + u"/j/800000001?rid=1"_s;
    MeetingClipboardJoin join = meetingClipboardJoin(u"  \n "_s);
    EXPECT_EQ(join.kind, Kind::empty);

    join = meetingClipboardJoin(u"主题：周会\n会议号：800000001\n链接："_s + link + u"\n会议密码：123456"_s);
    EXPECT_EQ(join.kind, Kind::inviteLink);
    EXPECT_EQ(join.link, (MeetingInviteExtract{u"800000001"_s, 1}));
    EXPECT_EQ(join.password, u"123456"_s);

    join = meetingClipboardJoin(u"join me: "_s + link);
    EXPECT_EQ(join.kind, Kind::inviteLink);
    EXPECT_EQ(join.password, std::nullopt);

    join = meetingClipboardJoin(u" 800000001 "_s);
    EXPECT_EQ(join.kind, Kind::number);
    EXPECT_EQ(join.number, u"800000001"_s);

    EXPECT_EQ(meetingClipboardJoin(u"800000001 please"_s).kind, Kind::unsupported);
    EXPECT_EQ(meetingClipboardJoin(u"hello"_s).kind, Kind::unsupported);
}

TEST(MeetingScheduleRulesTest, TheStartFollowsTheLocalTimeZone)
{
    {
        ScopedTimeZone shanghai("Asia/Shanghai");
        // 2026-03-07 10:00 in Shanghai (UTC+8) is 02:00 UTC.
        EXPECT_EQ(meetingScheduledStartAt(QDate(2026, 3, 7), QTime(10, 0)), 1772848800);
        EXPECT_EQ(meetingScheduledStartAt(QDate(2026, 3, 7), QTime(10, 30, 45)), 1772848800 + 30 * 60); // seconds 0
    }
    ScopedTimeZone utc("UTC");
    EXPECT_EQ(meetingScheduledStartAt(QDate(2026, 3, 7), QTime(10, 0)), 1772848800 + 8 * 3600);
}

TEST(MeetingScheduleRulesTest, PasswordAndDateText)
{
    for (const QString &ok : {u"1234"_s, u"12345"_s, u"012345"_s})
        EXPECT_TRUE(isMeetingPasswordValid(ok)) << ok.toStdString();
    for (const QString &bad : {u""_s, u"123"_s, u"1234567"_s, u"12a4"_s, u" 1234"_s, u"１２３４"_s})
        EXPECT_FALSE(isMeetingPasswordValid(bad)) << bad.toStdString();
    EXPECT_EQ(meetingScheduleDateText(QDate(2026, 3, 7)), u"2026-03-07"_s);
    EXPECT_EQ(meetingScheduleDateText(QDate(987, 12, 25)), u"987-12-25"_s);
}

MeetingRoom room(qint64 id, qint64 host, const QString &topic)
{
    MeetingRoom made;
    made.id = id;
    made.hostUserId = host;
    made.topic = topic;
    made.roomCode = u"8%1"_s.arg(id, 8, 10, QChar(u'0'));
    return made;
}

QList<qint64> idsOf(const QList<MeetingRoom> &rooms)
{
    QList<qint64> ids;
    for (const MeetingRoom &r : rooms)
        ids.append(r.id);
    return ids;
}

TEST(MeetingHistoryFilterTest, KindAndSearch)
{
    const QList<MeetingRoom> rooms = {room(3, 1001, u"Weekly Sync"_s), room(2, 1002, u"产品周会"_s),
                                      room(1, 1001, QString()), room(4, 0, u"orphan"_s)};
    struct Case
    {
        const char *what;
        std::optional<MeetingHistoryKind> kind;
        QString search;
        qint64 me;
        QList<qint64> ids;
    };
    const Case cases[] = {
        {"all", std::nullopt, QString(), 1001, {3, 2, 1, 4}},
        {"hosted", MeetingHistoryKind::hosted, QString(), 1001, {3, 1}},
        {"joined", MeetingHistoryKind::joined, QString(), 1001, {2, 4}},
        {"topic, any case, blanks around", std::nullopt, u"  weekly "_s, 1001, {3}},
        {"Chinese topic", std::nullopt, u"周会"_s, 1001, {2}},
        {"part of the number", std::nullopt, u"00002"_s, 1001, {2}},
        {"hosted and search", MeetingHistoryKind::hosted, u"8000"_s, 1001, {3, 1}},
        {"no profile: hosted shows rooms with host 0", MeetingHistoryKind::hosted, QString(), 0, {4}},
        {"no profile: joined shows the others", MeetingHistoryKind::joined, QString(), 0, {3, 2, 1}},
        {"nothing matches", std::nullopt, u"zzz"_s, 1001, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(idsOf(meetingHistoryFiltered(rooms, c.kind, c.search, c.me)), c.ids) << c.what;
}

} // namespace
