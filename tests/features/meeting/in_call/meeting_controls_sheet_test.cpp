// The in-meeting controls sheet on a page-sized widget: the peek bar's tap and swipe, the 10-second
// auto-collapse on the manual clock and the chat panel that holds it off, the handle's fling, one action
// per button, the bar's width and scrolling, and the size animation anchored at the bottom.

#include "meeting_sheets_suite.h"

#include "features/meeting/in_call/chat/meeting_chat_live_panel.h"
#include "features/meeting/in_call/controls/meeting_controls_sheet.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

class MeetingControlsSheetTest : public MeetingSheetsSuite
{
protected:
    void SetUp() override
    {
        MeetingSheetsSuite::SetUp();
        room = roomWith(kAlice, {});
        feedEventsOf(room.id);
        page = new QWidget(&root);
        page->setGeometry(root.rect());
        stage = new QPushButton(page);
        stage->setObjectName(u"stage"_s);
        QObject::connect(stage, &QPushButton::clicked, stage, [this] { ++stageClicks; });
        stage->setGeometry(0, 0, page->width(), 400);
        page->show();
        mt::MeetingControlActions actions;
        const auto record = [this](const QString &name) { return [this, name] { ran.append(name); }; };
        actions.mic = record(u"mic"_s);
        actions.video = record(u"video"_s);
        actions.speaker = record(u"speaker"_s);
        actions.share = record(u"share"_s);
        actions.members = record(u"members"_s);
        actions.invite = record(u"invite"_s);
        actions.more = record(u"more"_s);
        actions.leave = record(u"leave"_s);
        sheet = new mt::MeetingControlsSheet(container(),
                                             {.roomId = room.id,
                                              .actions = std::move(actions),
                                              .onChatPanelOpenChanged = [this](bool open) { chatReports.append(open); },
                                              .onMainNavSelected = [this](int index) { navigated.append(index); }},
                                             page);
        sheet->show();
        EXPECT_TRUE(runQueuedTurns()); // laid out
    }
    void TearDown() override
    {
        delete page;
        MeetingSheetsSuite::TearDown();
    }

    QWidget *peekBar() { return sheet->findChild<QWidget *>(u"meetingControlsPeekBar"_s); }
    // The docked chat panel as shown, or null (a closed one is hidden, then deleted).
    QWidget *chatPanel()
    {
        for (QWidget *panel : sheet->findChildren<QWidget *>(u"meetingChatPanel"_s)) {
            if (panel->isVisible())
                return panel;
        }
        return nullptr;
    }
    QWidget *button(const QString &control) { return sheet->findChild<QWidget *>(u"meetingControl:"_s + control); }
    QStringList buttonNames()
    {
        QStringList names;
        for (QWidget *child : sheet->findChildren<QWidget *>(QRegularExpression(u"^meetingControl:"_s)))
            names.append(child->objectName().mid(15));
        return names;
    }

    // One pointer event at `y` in `target`, at `ms` on the event clock.
    static void pointer(QWidget *target, QEvent::Type type, qreal y, quint64 ms)
    {
        const QPointF local(target->width() / 2.0, y);
        QMouseEvent event(type, local, target->mapToGlobal(local), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(ms);
        QApplication::sendEvent(target, &event);
    }

    void expand()
    {
        ASSERT_FALSE(sheet->expanded());
        click(peekBar());
        ASSERT_TRUE(sheet->expanded());
        settleAnimation();
    }
    void settleAnimation()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->height() == sheet->targetHeight(); }, 2000));
    }

    mt::MeetingRoom room;
    QWidget *page = nullptr;
    QPushButton *stage = nullptr;
    int stageClicks = 0;
    mt::MeetingControlsSheet *sheet = nullptr;
    QStringList ran;
    QList<bool> chatReports;
    QList<int> navigated;
};

TEST_F(MeetingControlsSheetTest, StartsCollapsedAndThePeekBarExpandsOnATapOrAnUpwardStepOfMoreThan8)
{
    EXPECT_FALSE(sheet->expanded());
    ASSERT_NE(peekBar(), nullptr);
    EXPECT_TRUE(peekBar()->isVisible());
    EXPECT_EQ(sheet->geometry(), QRect(0, page->height() - 40, page->width(), 40));

    // One move of exactly 8 up does not expand it, 8.5 does.
    pointer(peekBar(), QEvent::MouseButtonPress, 30, 1000);
    pointer(peekBar(), QEvent::MouseMove, 22, 1010);
    EXPECT_FALSE(sheet->expanded());
    pointer(peekBar(), QEvent::MouseMove, 13.5, 1020);
    EXPECT_TRUE(sheet->expanded());
    pointer(peekBar(), QEvent::MouseButtonRelease, 13.5, 1030);

    // A slow drag and release is no tap either.
    clock.advance(10s);
    ASSERT_FALSE(sheet->expanded());
    pointer(peekBar(), QEvent::MouseButtonPress, 30, 2000);
    for (int step = 1; step <= 4; ++step)
        pointer(peekBar(), QEvent::MouseMove, 30 - 4 * step, 2000 + 10 * step);
    pointer(peekBar(), QEvent::MouseButtonRelease, 14, 2100);
    EXPECT_FALSE(sheet->expanded());

    click(peekBar());
    EXPECT_TRUE(sheet->expanded());
    EXPECT_FALSE(peekBar()->isVisible());
}

TEST_F(MeetingControlsSheetTest, CollapsesTenSecondsAfterTheLastTouchAnywhereOnThePage)
{
    expand();
    clock.advance(9900ms);
    EXPECT_TRUE(sheet->expanded());
    // A press on the stage restarts the full 10 s and still reaches the stage.
    QTest::mousePress(stage, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(stage, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(stageClicks, 1);
    clock.advance(9900ms);
    EXPECT_TRUE(sheet->expanded());
    // So does a switch.
    click(button(u"mic"_s));
    clock.advance(9900ms);
    EXPECT_TRUE(sheet->expanded());
    clock.advance(100ms);
    EXPECT_FALSE(sheet->expanded());
    EXPECT_TRUE(peekBar()->isVisible());
    settleAnimation();
    EXPECT_EQ(sheet->geometry(), QRect(0, page->height() - 40, page->width(), 40));

    // Collapsed, presses on the page neither expand it nor are taken from the stage.
    QTest::mousePress(stage, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(stage, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(stageClicks, 2);
    EXPECT_FALSE(sheet->expanded());
}

// With a mouse, a pointer resting on the sheet keeps it open: moving over it counts as a touch, moving
// over the rest of the page does not.
TEST_F(MeetingControlsSheetTest, APointerMovingOverTheSheetRestartsTheCountdown)
{
    expand();
    const auto hover = [](QWidget *target) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    };
    clock.advance(9900ms);
    hover(button(u"members"_s));
    clock.advance(9900ms);
    ASSERT_TRUE(sheet->expanded());
    hover(sheet->findChild<QWidget *>(u"meetingControlsHandle"_s));
    clock.advance(9900ms);
    ASSERT_TRUE(sheet->expanded());
    hover(stage);
    clock.advance(100ms);
    EXPECT_FALSE(sheet->expanded()) << "a pointer moving over the stage is no touch of the controls";
}

TEST_F(MeetingControlsSheetTest, TheOpenChatPanelKeepsTheSheetExpandedUntilItCloses)
{
    expand();
    click(button(u"chat"_s));
    ASSERT_NE(chatPanel(), nullptr);
    EXPECT_EQ(chatReports, QList<bool>{true});
    // Presses and switches while the panel is open start no countdown.
    QTest::mouseClick(stage, Qt::LeftButton, {}, QPoint(20, 20));
    click(button(u"speaker"_s));
    clock.advance(60s);
    EXPECT_TRUE(sheet->expanded());
    // 32 % of the 900-high page.
    EXPECT_EQ(chatPanel()->height(), 288 - 1);

    // Closed from the panel itself: 10 s later the sheet collapses.
    click(chatPanel()->findChild<QWidget *>(u"meetingChatClose"_s));
    EXPECT_FALSE(sheet->chatPanelOpen());
    EXPECT_EQ(chatReports, (QList<bool>{true, false}));
    clock.advance(9900ms);
    EXPECT_TRUE(sheet->expanded());
    clock.advance(100ms);
    EXPECT_FALSE(sheet->expanded());

    // The More sheet's chat entry while collapsed: expanded, and it stays so.
    sheet->openChatPanel();
    EXPECT_TRUE(sheet->expanded());
    EXPECT_TRUE(sheet->chatPanelOpen());
    clock.advance(30s);
    EXPECT_TRUE(sheet->expanded());
    // Closing from the bar starts the countdown again.
    click(button(u"chat"_s));
    EXPECT_EQ(chatPanel(), nullptr);
    clock.advance(9900ms);
    EXPECT_TRUE(sheet->expanded());
    clock.advance(100ms);
    EXPECT_FALSE(sheet->expanded());
}

TEST_F(MeetingControlsSheetTest, OnlyADownwardFlingOfTheHandleFasterThan200PerSecondCollapses)
{
    expand();
    QWidget *handle = sheet->findChild<QWidget *>(u"meetingControlsHandle"_s);
    ASSERT_NE(handle, nullptr);
    // 200 px/s exactly: 4 px every 20 ms.
    pointer(handle, QEvent::MouseButtonPress, 10, 5000);
    for (int step = 1; step <= 5; ++step)
        pointer(handle, QEvent::MouseMove, 10 + 4 * step, 5000 + 20 * step);
    pointer(handle, QEvent::MouseButtonRelease, 30, 5100);
    EXPECT_TRUE(sheet->expanded());
    // Fast, but upward.
    pointer(handle, QEvent::MouseButtonPress, 20, 6000);
    pointer(handle, QEvent::MouseMove, 0, 6020);
    pointer(handle, QEvent::MouseButtonRelease, -20, 6040);
    EXPECT_TRUE(sheet->expanded());
    // 400 px/s down.
    pointer(handle, QEvent::MouseButtonPress, 10, 7000);
    pointer(handle, QEvent::MouseMove, 18, 7020);
    pointer(handle, QEvent::MouseButtonRelease, 26, 7040);
    EXPECT_FALSE(sheet->expanded());
}

TEST_F(MeetingControlsSheetTest, EachButtonRunsExactlyItsActionAndTheNavigationReportsItsIndex)
{
    expand();
    EXPECT_EQ(buttonNames(), (QStringList{u"mic"_s, u"video"_s, u"speaker"_s, u"share"_s, u"members"_s, u"invite"_s,
                                          u"chat"_s, u"more"_s, u"leave"_s}));
    for (const QString &name : {u"mic"_s, u"video"_s, u"speaker"_s, u"share"_s, u"members"_s, u"invite"_s, u"more"_s,
                                u"leave"_s}) {
        ran.clear();
        click(button(name));
        EXPECT_EQ(ran, QStringList{name});
    }
    EXPECT_TRUE(chatReports.isEmpty());

    auto *nav = sheet->findChild<QWidget *>(u"meetingControlsNav"_s);
    ASSERT_NE(nav, nullptr);
    QWidget *bar = nav->findChild<QWidget *>(u"bar"_s);
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 10, bar->height() / 2));
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 9 / 10, bar->height() / 2));
    EXPECT_EQ(navigated, (QList<int>{0, 4}));
}

TEST_F(MeetingControlsSheetTest, AnAudioMeetingHasEightButtonsWithoutVideo)
{
    sheet->setBarState({.callMode = meeting::MeetingCallMode::audio, .micOn = true, .camOn = true});
    expand();
    EXPECT_EQ(buttonNames(), (QStringList{u"mic"_s, u"speaker"_s, u"share"_s, u"members"_s, u"invite"_s, u"chat"_s,
                                          u"more"_s, u"leave"_s}));
    click(button(u"speaker"_s));
    EXPECT_EQ(ran, QStringList{u"speaker"_s}) << "the buttons follow their controls after the Video button went";
}

TEST_F(MeetingControlsSheetTest, TheRowIsHeldTo720InA900WideBarAndScrollsWhenTheBarIsNarrow)
{
    expand();
    const auto row = [&] { return sheet->findChild<QScrollArea *>(); };
    ASSERT_NE(row(), nullptr);
    // The bar has side insets of 24 on a page at least 900 wide, else 12.
    const std::pair<int, int> widths[] = {{948, 720}, {947, 899}, {899, 875}, {700, 676}};
    for (const auto &[pageWidth, rowWidth] : widths) {
        root.resize(pageWidth, 900);
        page->resize(pageWidth, 900);
        ASSERT_TRUE(runQueuedTurns()); // the layout pass that the resize posted
        EXPECT_EQ(row()->width(), rowWidth) << pageWidth;
        EXPECT_EQ(row()->horizontalScrollBar()->maximum(), 0) << "nine buttons fit in " << rowWidth;
    }
    page->resize(320, 900);
    ASSERT_TRUE(runQueuedTurns());
    EXPECT_EQ(row()->width(), 296);
    QScrollBar *sideways = row()->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    // The wheel scrolls it, and so does a press on a button out of view.
    QWheelEvent wheel(QPointF(10, 10), row()->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(row()->viewport(), &wheel);
    EXPECT_GT(sideways->value(), 0);
    sideways->setValue(0);
    QTest::mousePress(button(u"leave"_s), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(button(u"leave"_s), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(sideways->value(), sideways->maximum());
    EXPECT_EQ(ran, QStringList{u"leave"_s});
}

// On a phone-wide page the nine buttons overflow the bar: the wheel turned over a button scrolls the row
// either way it turns, and a cue at each end that has buttons beyond it shows them on a tap.
TEST_F(MeetingControlsSheetTest, AnOverflowingRowScrollsWithTheWheelAndCuesTheButtonsBeyondItsEnds)
{
    root.resize(414, 736);
    page->resize(414, 736);
    expand();
    auto *row = sheet->findChild<QScrollArea *>();
    QScrollBar *sideways = row->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    QWidget *left = sheet->findChild<QWidget *>(u"meetingControlRowMoreLeft"_s);
    QWidget *right = sheet->findChild<QWidget *>(u"meetingControlRowMoreRight"_s);
    ASSERT_TRUE(left && right);
    const auto cues = [&] { return std::pair{left->isVisible(), right->isVisible()}; };
    EXPECT_EQ(cues(), std::pair(false, true));
    EXPECT_EQ(right->geometry().right(), row->geometry().right());

    // Delivered as a window delivers it: to the button under the pointer, which passes it to the row.
    const auto turn = [&](QPoint angle, QPoint pixels = {}) {
        QWidget *under = button(u"share"_s);
        const QPointF at(under->width() / 2.0, under->height() / 2.0);
        QWheelEvent wheel(at, under->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel); // as from the window system: passed on to the parents
        QApplication::sendEvent(under, &wheel);
    };
    const struct
    {
        const char *what;
        QPoint angle;
        QPoint pixels;
    } downward[] = {{"a mouse wheel turned down", {0, -120}, {}},
                    {"a sideways turn", {-120, 0}, {}},
                    {"a touchpad's pixels", {0, -120}, {0, -40}}};
    for (const auto &wheel : downward) {
        sideways->setValue(0);
        turn(wheel.angle, wheel.pixels);
        EXPECT_GT(sideways->value(), 0) << wheel.what;
    }
    turn({0, -1200});
    EXPECT_EQ(sideways->value(), sideways->maximum());
    EXPECT_EQ(cues(), std::pair(true, false));
    turn({0, 120});
    EXPECT_LT(sideways->value(), sideways->maximum());
    EXPECT_EQ(cues(), std::pair(true, true));

    sideways->setValue(0);
    click(right);
    EXPECT_GT(sideways->value(), 0);
    click(left);
    EXPECT_EQ(sideways->value(), 0);
    EXPECT_TRUE(ran.isEmpty()) << "a cue runs no control";

    // A wide page fits the row: no cue.
    root.resize(1000, 900);
    page->resize(1000, 900);
    ASSERT_TRUE(runQueuedTurns());
    EXPECT_EQ(sideways->maximum(), 0);
    EXPECT_EQ(cues(), std::pair(false, false));
}

TEST_F(MeetingControlsSheetTest, TheSizeAnimatesOver260MsEasingOutAndAnchoredAtTheBottom)
{
    auto *animation = sheet->findChild<QVariantAnimation *>();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), 260);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::OutCubic);
    QList<QRect> steps;
    QObject::connect(animation, &QVariantAnimation::valueChanged, sheet, [&] { steps.append(sheet->geometry()); });

    click(peekBar());
    const int target = sheet->targetHeight();
    EXPECT_GT(target, 40 + 28);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->height() == target; }, 2000));
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.last().height(), target);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].bottom(), page->rect().bottom()) << i;
        if (i > 0) {
            EXPECT_GE(steps[i].height(), steps[i - 1].height()) << i;
        }
    }
    // The content keeps its full height and stands on the sheet's bottom.
    EXPECT_EQ(sheet->findChild<QWidget *>(u"meetingControlsExpanded"_s)->geometry(),
              QRect(0, 0, page->width(), target));
}

} // namespace
} // namespace velmora::testing
