// The composer's tools on the conversation screen in the whole client against the test service: the
// attachment sheet's cells and what they send, the contact-card sheet, hold-to-talk with its recording
// layer, and a group call through the member picker.

#include "im_chat_fixture.h"

#include "features/im/application/call_engine/im_rtc_call_engine.h"
#include "features/im/chat/im_chat_composer.h"
#include "features/im/chat/im_chat_header.h"
#include "features/im/chat/im_chat_page.h"
#include "features/im/chat/im_chat_session.h"
#include "features/im/chat/im_chat_voice_hold.h"
#include "features/im/chat/im_contact_card_sheet.h"
#include "features/im/call_screen/im_rtc_call_page.h"
#include "features/im/screens/im_group_call_member_picker.h"

#include "core/platform/plugin_names.h"
#include "design_system/components/icon_button.h"
#include "support/fake_chat_media.h"
#include "support/qt_print.h"

#include <QAbstractButton>
#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora {
namespace {

using im::ImChatPage;

// Each test calls openChat() first, since it also starts the client. What a tool sent is then read
// back with postedMessages(), which asks the service and not the page, so a test passes only once
// the request has really arrived.
class ImChatAttachmentScreenTest : public vt::ImChatFixture
{
protected:
    // Returns null when the page never opened, so callers assert on the result before using it. A
    // conversation that fails to load within 5 s is recorded as a failure, but the page is still
    // returned.
    ImChatPage *openChat(qint64 conversationId)
    {
        vt::ScreensHarness &h = start();
        // The fake recorder is registered before the page is pushed, so it is in place by the time
        // a hold on the microphone needs one.
        h.registry.add(QString(platform::kAudioRecordingPlugin), &recording);
        ImChatPage *page = open<ImChatPage>(u"/im/chat/%1"_s.arg(conversationId));
        if (page) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return page->session()->view().conversation.has_value(); }, 5000));
        }
        // Clearing comes last, after sign-in and loading, so that "exactly one posted message" in
        // a test counts only what the test itself caused.
        vt::waitFor(service->clearRequests());
        return page;
    }

    // The cells of the sheet that the attachment button opens, by label in order.
    QStringList openSheet(ImChatPage *page)
    {
        vt::ScreensHarness::click(page->composer()->attachButton());
        QStringList labels;
        // No modal may be open yet, hence the null check before the name is read. On a timeout the
        // list comes back empty, which cannot match the expected labels.
        if (!QTest::qWaitFor([&] { return topModal() && topModal()->objectName() == u"imAttachmentSheet"_s; }, 3000))
            return labels;
        // The prefix leaves out buttons of the sheet that are not cells. The sheet stays open
        // afterwards, ready for tapCell().
        for (const QAbstractButton *cell : topModal()->findChildren<QAbstractButton *>()) {
            if (cell->objectName().startsWith(u"imAttachCell:"_s))
                labels.append(cell->text());
        }
        return labels;
    }

    // Needs the sheet from openSheet() on top. The ASSERTs leave only this helper: the calling
    // test records the failure and carries on.
    void tapCell(const QString &label)
    {
        auto *cell = topModal()->findChild<QAbstractButton *>(u"imAttachCell:"_s + label);
        ASSERT_NE(cell, nullptr) << label.toStdString();
        // A cell may open another modal at once, so waiting for topModal() to become null could
        // time out. The QPointer follows this one sheet and turns null when it is destroyed.
        const QPointer<QWidget> sheet = topModal();
        vt::ScreensHarness::click(cell);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 3000));
    }

    // Each call fetches the service's list again, which is why it can be polled inside qWaitFor.
    // Only POSTs whose path is exactly /im/messages count.
    QList<QJsonObject> postedMessages() const
    {
        QList<QJsonObject> bodies;
        for (const vt::RecordedRequest &request : requests(u"/im/messages"_s, "POST"))
            bodies.append(bodyOf(request));
        return bodies;
    }

    // As a member of the fixture it outlives the client, which TearDown() destroys before the
    // members go.
    vt::FakeChatRecordingService recording;
};

TEST_F(ImChatAttachmentScreenTest, TheSheetOffersItsEightCellsAndTheLocationCellSendsTheDemoPoint)
{
    ImChatPage *page = openChat(vt::kAliceBobChat);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(openSheet(page), (QStringList{u"相册"_s, u"拍摄"_s, u"视频通话"_s, u"语音通话"_s, u"视频"_s, u"文档"_s,
                                            u"位置"_s, u"联系人"_s}));
    tapCell(u"位置"_s);
    // The tap returns before the message is posted, so its arrival is polled. The request is then
    // inspected only once it is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return postedMessages().size() == 1; }, 5000));
    EXPECT_EQ(postedMessages().first().value("content_type").toString(), u"location"_s);
}

TEST_F(ImChatAttachmentScreenTest, TheContactCardSheetListsTheFriendsAndSendsTheChosenCard)
{
    ImChatPage *page = openChat(vt::kAliceBobChat);
    ASSERT_NE(page, nullptr);
    // Friends are waited for separately because openChat() waits only for the conversation. With
    // them loaded, Carol's row can be looked up as soon as the card sheet is on top.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->session()->uploads()->contactCardChoice().friends.isEmpty(); }, 5000));
    openSheet(page);
    tapCell(u"联系人"_s);
    // tapCell() has already seen the attachment sheet go. The name check makes sure that what is
    // on top now is the card sheet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return topModal() && topModal()->objectName() == u"imContactCardSheet"_s; }, 3000));
    QWidget *carol = topModal()->findChild<QWidget *>(u"imContactCard:%1"_s.arg(vt::kCarol.id));
    ASSERT_NE(carol, nullptr);
    const QPointer<QWidget> sheet = topModal();
    vt::ScreensHarness::click(carol);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return postedMessages().size() == 1; }, 5000));
    EXPECT_EQ(postedMessages().first().value("content_type").toString(), u"contact_card"_s);

    // The avatar letter: the first character of the title, "?" without one.
    im::ImFriend blank;
    EXPECT_EQ(im::imContactCardAvatarLetter(blank), u"?"_s);
    im::ImFriend emoji;
    // The emoji takes two UTF-16 units, so a letter cut as a single QChar would be half a
    // character. The expected result holds both units and drops " Zoe".
    emoji.remark = u"😀 Zoe"_s;
    EXPECT_EQ(im::imContactCardAvatarLetter(emoji), u"😀"_s);
}

// The clock moves only when advanced, so the hold's length is exact however slowly the test runs.
// The qWaitFor calls still use real time, to let the event loop catch up.
TEST_F(ImChatAttachmentScreenTest, HoldingTheMicrophoneRecordsUnderTheLayerAndLettingGoSends)
{
    ImChatPage *page = openChat(vt::kAliceBobChat);
    ASSERT_NE(page, nullptr);
    design::IconButton *mic = page->composer()->voiceButton();
    QTest::mousePress(mic, Qt::LeftButton, Qt::NoModifier, mic->rect().center());
    // No clock time has passed since the press, so the hold is still waiting for kArmDelay and
    // nothing is being recorded.
    EXPECT_EQ(page->session()->uploads()->voiceHold()->phase(), im::ImVoiceHoldPhase::arming);
    EXPECT_NE(mic->glyphColor(), QColor(0xFF6B7280)); // highlighted while held
    clock->advance(im::ImChatVoiceHold::kArmDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->voiceOverlay()->isVisible(); }, 3000));
    EXPECT_LE(page->voiceOverlay()->geometry().top(), page->composer()->geometry().top());
    // QRect::bottom() is top + height - 1. For a header at 0 that is 56 high it gives 55, so the
    // check accepts a layer starting at 55 or below.
    EXPECT_GT(page->voiceOverlay()->geometry().top(), page->header()->geometry().bottom() - 1);
    // The clock moves by kArmDelay plus 1500 ms during the press, yet the message must say 1.5:
    // the arming time is not part of the recording.
    clock->advance(1500ms);
    QTest::mouseRelease(mic, Qt::LeftButton, Qt::NoModifier, mic->rect().center());
    EXPECT_FALSE(page->voiceOverlay()->isVisible());
    EXPECT_EQ(mic->glyphColor(), QColor(0xFF6B7280));
    ASSERT_TRUE(QTest::qWaitFor([&] { return postedMessages().size() == 1; }, 5000));
    // The content is itself JSON text. Only its end is compared, so the fields before durationSec
    // are left unchecked.
    EXPECT_TRUE(postedMessages().first().value("content").toString().endsWith(u"\"durationSec\":1.5}"_s));

    // Space held on the focused microphone does the same; a second press while it is held changes nothing.
    vt::waitFor(service->clearRequests());
    mic->setFocus();
    QTest::keyPress(mic, Qt::Key_Space);
    QTest::keyPress(mic, Qt::Key_Space);
    clock->advance(im::ImChatVoiceHold::kArmDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->voiceOverlay()->isVisible(); }, 3000));
    clock->advance(700ms);
    QTest::keyRelease(mic, Qt::Key_Space);
    // The requests were cleared after the mouse part, so a count of one here means the recording
    // made with the space key, and first() is that one: 700 ms gives 0.7.
    ASSERT_TRUE(QTest::qWaitFor([&] { return postedMessages().size() == 1; }, 5000));
    EXPECT_TRUE(postedMessages().first().value("content").toString().endsWith(u"\"durationSec\":0.7}"_s));
}

TEST_F(ImChatAttachmentScreenTest, AGroupVideoCallInvitesTheMembersTickedInThePicker)
{
    ImChatPage *page = openChat(vt::kProductGroup);
    ASSERT_NE(page, nullptr);
    openSheet(page);
    tapCell(u"视频通话"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return topModal() && topModal()->objectName() == u"imCallPicker"_s; }, 3000));
    // The count label marks the picker as filled. Without this wait the check that Alice is
    // missing would also pass on a picker with no members in it yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return topModal()->findChild<QWidget *>(u"imCallPickerCount"_s) != nullptr; }, 5000));
    // Everybody but me.
    EXPECT_EQ(topModal()->findChild<QWidget *>(u"imCallPickerMember:%1"_s.arg(vt::kAlice.id)), nullptr);
    auto *next = topModal()->findChild<QAbstractButton *>(u"imCallPickerNext"_s);
    // With nobody ticked the call cannot go on; the button must become enabled through the two
    // ticks below.
    EXPECT_FALSE(next->isEnabled());
    // Dave is ticked before Bob, and the invites are expected in the same order.
    vt::ScreensHarness::click(topModal()->findChild<QWidget *>(u"imCallPickerMember:%1"_s.arg(vt::kDave.id)));
    vt::ScreensHarness::click(topModal()->findChild<QWidget *>(u"imCallPickerMember:%1"_s.arg(vt::kBob.id)));
    ASSERT_TRUE(next->isEnabled());
    vt::ScreensHarness::click(next);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness->location() == u"/im/rtc-call"_s; }, 10000)) << harness->location().toStdString();
    // Read once, without polling: both invites must have reached the service by the time the call
    // page shows.
    QList<qint64> targets;
    for (const vt::RecordedRequest &request : requests(u"/im/calls/signal"_s, "POST")) {
        // Other signals, such as the "bye" of the hang-up, go to the same path, so the kind picks
        // out the invites.
        if (bodyOf(request).value("kind").toString() == u"invite"_s)
            targets.append(bodyOf(request).value("target_user_id").toInteger());
    }
    EXPECT_EQ(targets, (QList<qint64>{vt::kDave.id, vt::kBob.id}));
    // More messages may follow, but the first one posted has to be the group call's.
    ASSERT_GE(postedMessages().size(), 1);
    EXPECT_EQ(postedMessages().first().value("content_type").toString(), u"group_call"_s);

    // Without WebRTC here the call cannot start: hanging up, the call ends before the client goes. The
    // engine outlives its page until the hang-up's last request is answered, so wait for that too.
    auto *callPage = qobject_cast<im::ImRtcCallPage *>(harness->page());
    ASSERT_NE(callPage, nullptr);
    // The spy is connected before the click, because a signal emitted earlier than that would be
    // missed and the wait for it would time out.
    QSignalSpy hungUp(callPage->engine().get(), &im::ImRtcCallEngine::hangUpFinished);
    vt::ScreensHarness::click(harness->page()->findChild<QWidget *>(u"imRtcCallHangUp"_s));
    // Run again on each poll with a fresh request list. One "bye" is enough, whoever it is
    // addressed to.
    const auto byeSent = [&] {
        for (const vt::RecordedRequest &request : requests(u"/im/calls/signal"_s, "POST")) {
            if (bodyOf(request).value("kind").toString() == u"bye"_s)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(byeSent, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return harness->location() != u"/im/rtc-call"_s; }, 10000));
    // Leaving the route is not the end of the hang-up. This wait holds back TearDown(), which
    // destroys the client, until the engine has reported that it finished.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hungUp.count() == 1; }, 10000));
    vt::ScreensHarness::settle();
}

} // namespace
} // namespace velmora
