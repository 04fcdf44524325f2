// The hub, the scheduling page and the history in the whole client against the local test service: a
// change of language while one of them is open re-texts it, and what was entered, chosen or loaded stays.

#include "meeting_lobby_fixture.h"

#include "design_system/components/app_top_bar.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "l10n/locale_settings.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::meeting {
namespace {

// Each test opens a page, checks some texts in the starting language, switches the language
// through the running client's own settings, and polls the top bar's title. That title is the
// signal that the page has re-texted itself; most label checks after it read the page once,
// without waiting. The hub and scheduling tests also check that an old text has gone, so a page
// that merely added new labels would fail. The scheduling test goes from English to Chinese, the
// other two from Chinese to English.
class MeetingLobbyLanguageTest : public MeetingLobbyFixture
{
protected:
    // Waits for setLanguage to finish, which alone does not show that the page has changed;
    // callers poll barTitle next.
    static void useLanguage(vt::ScreensHarness &h, l10n::AppLanguage language)
    {
        vt::waitFor(h.container().notifier(l10n::localeSettingsProvider).setLanguage(language));
    }
    // The texts of the current page's labels.
    static QStringList shownTexts(vt::ScreensHarness &h)
    {
        QStringList texts;
        // isVisibleTo asks whether the label would show if the page did, so labels in a hidden
        // section are left out whether or not the window is on screen.
        for (const design::StyledLabel *label : h.page()->findChildren<design::StyledLabel *>()) {
            if (label->isVisibleTo(h.page()))
                texts.append(label->text());
        }
        return texts;
    }
    // Looks the bar up afresh on each call, so polling keeps no pointer to a replaced bar. The
    // current page must have one.
    static QString barTitle(vt::ScreensHarness &h) { return h.page()->findChild<design::AppTopBar *>()->title(); }
};

TEST_F(MeetingLobbyLanguageTest, TheHubReTextsItself)
{
    vt::ScreensHarness h(*service, signedIn());
    openAt(h, u"/meeting"_s);
    ASSERT_TRUE(h.waitForRoute(u"meetingHub"_s));
    EXPECT_EQ(barTitle(h), u"视频会议"_s);
    EXPECT_TRUE(shownTexts(h).contains(u"加入会议"_s));

    useLanguage(h, l10n::AppLanguage::en);
    ASSERT_TRUE(QTest::qWaitFor([&] { return barTitle(h) == u"Video meeting"_s; }, 3000));
    EXPECT_TRUE(shownTexts(h).contains(u"Join a meeting"_s));
    EXPECT_TRUE(shownTexts(h).contains(u"Start & schedule"_s));
    EXPECT_FALSE(shownTexts(h).contains(u"加入会议"_s));
    // The tiles still act.
    h.click(h.find(u"meetingHubSchedule"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingSchedule"_s));
}

TEST_F(MeetingLobbyLanguageTest, TheScheduleReTextsItselfAndKeepsWhatWasEntered)
{
    vt::ScreensHarness h(*service, signedIn({english()}));
    openAt(h, u"/meeting/schedule"_s);
    ASSERT_TRUE(h.waitForRoute(u"meetingSchedule"_s));
    h.type(h.find<QLineEdit>(u"meetingScheduleTopic"_s), u"Q3 pricing"_s);
    // Both switches start on, so one click each turns them off. The checks after the switch would
    // then catch a page that went back to its defaults.
    h.click(h.find(u"meetingScheduleMuteOnJoin"_s));
    h.click(h.find(u"meetingScheduleRequirePassword"_s));
    auto *duration = h.find<design::SegmentedButton>(u"meetingScheduleDuration"_s);
    // Segments are areas of one widget, so the click is aimed at the middle of the third (index
    // 2), the 90 minutes expected in the request below.
    QTest::mouseClick(duration, Qt::LeftButton, {}, duration->segmentRect(2).center());
    // Read after the password requirement was switched off: the field is hidden but keeps its
    // text, which must be the same after the language changes.
    const QString password = h.find<QLineEdit>(u"meetingSchedulePassword"_s)->text();
    EXPECT_TRUE(shownTexts(h).contains(u"Topic"_s));

    useLanguage(h, l10n::AppLanguage::zh);
    ASSERT_TRUE(QTest::qWaitFor([&] { return barTitle(h) == u"预约会议"_s; }, 3000));
    EXPECT_TRUE(shownTexts(h).contains(u"会议主题"_s));
    EXPECT_TRUE(shownTexts(h).contains(u"成员入会时静音"_s));
    EXPECT_FALSE(shownTexts(h).contains(u"Topic"_s));
    // The fields are found again by name, so these checks hold whether the page updates its
    // widgets or builds new ones.
    EXPECT_EQ(h.find<QLineEdit>(u"meetingScheduleTopic"_s)->text(), u"Q3 pricing"_s);
    EXPECT_EQ(h.find<QLineEdit>(u"meetingSchedulePassword"_s)->text(), password);
    EXPECT_FALSE(h.find<QAbstractButton>(u"meetingScheduleMuteOnJoin"_s)->isChecked());
    EXPECT_FALSE(h.find<QAbstractButton>(u"meetingScheduleRequirePassword"_s)->isChecked());
    EXPECT_FALSE(h.find(u"meetingSchedulePassword"_s)->isVisibleTo(h.page()));
    EXPECT_EQ(h.find<design::SegmentedButton>(u"meetingScheduleDuration"_s)->selected(), 2);

    // What is sent is what was entered before the switch.
    vt::waitFor(service->clearRequests());
    h.click(h.find(u"meetingScheduleGenerate"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sent("POST", u"/meeting/rooms"_s).isEmpty(); }, 5000));
    const QJsonObject body = bodyOf(sent("POST", u"/meeting/rooms"_s).first());
    EXPECT_EQ(body.value(u"topic"_s), u"Q3 pricing"_s);
    EXPECT_EQ(body.value(u"mute_on_join"_s), false);
    EXPECT_EQ(body.value(u"duration_minutes"_s), 90);
    // With the requirement off the key is left out altogether, although the hidden field still
    // holds a password.
    EXPECT_FALSE(body.contains(u"password"_s));
}

TEST_F(MeetingLobbyLanguageTest, TheHistoryReTextsItselfAndKeepsItsSearch)
{
    // Made by alice, who is also the signed-in user, so the room is in her own history.
    createRoom(vt::kAlice, std::nullopt);
    vt::ScreensHarness h(*service, signedIn());
    openAt(h, u"/meeting/history"_s);
    ASSERT_TRUE(h.waitForRoute(u"meetingHistory"_s));
    auto *search = h.find<QLineEdit>(u"meetingHistorySearch"_s);
    // The room has to be listed before the search is typed; otherwise an empty result could come
    // from a list that had not loaded yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTexts(h).contains(u"周会"_s); }, 5000));
    h.type(search, u"no such meeting"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTexts(h).contains(u"没有匹配的会议记录"_s); }, 2000));

    useLanguage(h, l10n::AppLanguage::en);
    ASSERT_TRUE(QTest::qWaitFor([&] { return barTitle(h) == u"Meeting history"_s; }, 3000));
    // Unlike in the scheduling test, the pointer from before the switch is used again, so the
    // search field itself has to survive the re-texting.
    EXPECT_EQ(search->placeholderText(), u"Search topic or meeting ID"_s);
    EXPECT_EQ(search->text(), u"no such meeting"_s);
    EXPECT_TRUE(shownTexts(h).contains(u"No matching meetings"_s));
    // Clearing the search brings the room back, which shows that only the filter was hiding it.
    search->clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTexts(h).contains(u"周会"_s); }, 2000));
}

} // namespace
} // namespace velmora::meeting
