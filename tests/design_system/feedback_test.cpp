// Notices, the confirmation dialog, the demonstration notice and the status tag.

#include "core/async/fire_and_forget.h"
#include "design_system/components/app_confirm_dialog.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/demo_ui_feedback.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/snack_bar_messenger.h"
#include "design_system/components/status_tag.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/ui_language.h"
#include "design_system/widget_test_helpers.h"
#include "support/manual_time_source.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velmora;
using namespace velmora::design;
using velmora::testing::clickButton;
using velmora::testing::collectInto;
using velmora::testing::drag;
using velmora::testing::flushEvents;
using velmora::testing::tap;

namespace {

// Fixture for the notice tests: a 414 by 736 root window, a messenger built on it and a page that
// fills it, so page is the context a real screen would pass to AppSnackBar::show. Time is driven
// by hand, which lets a test check the exact millisecond at which a notice goes.
class SnackBarTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The size must be set first: the page copies its geometry from root.rect(), and the
        // margin test computes its distances from the root's width and height.
        root.resize(414, 736);
        messenger = new SnackBarMessenger(&root);
        page = new QWidget(&root);
        page->setGeometry(root.rect());
        root.show();
    }

    // Tests read the state through this pair: shown() gives the text of the current notice, and a
    // null bar() means that none is up. Both dereference messenger, so neither may be called once
    // a test has deleted it.
    QString shown() const { return messenger->currentMessage(); }
    QWidget *bar() const { return messenger->currentSnackBar(); }

    // Order of declaration matters. useTime refers to time and so comes after it, and root comes
    // after both, so root and its child widgets are destroyed while the manual time source is
    // still installed.
    velmora::testing::ManualTimeSource time;
    async::ScopedTimeSource useTime{time};
    QWidget root;
    SnackBarMessenger *messenger = nullptr;
    QWidget *page = nullptr;
};

TEST_F(SnackBarTest, WithoutAMessengerNothingIsShown)
{
    // This widget has no parent, so a search up from it meets no messenger. This call and the
    // next, with a null messenger, must both do nothing.
    QWidget elsewhere;
    AppSnackBar::show(&elsewhere, QStringLiteral("保存成功"));
    AppSnackBar::showWithMessenger(nullptr, QStringLiteral("保存成功"));
    // Looks at the fixture's own messenger, so it also shows that neither call fell back on a
    // messenger that exists elsewhere.
    EXPECT_EQ(bar(), nullptr);
    AppSnackBar::show(page, QStringLiteral("保存成功"));
    EXPECT_EQ(shown(), QStringLiteral("保存成功")) << "a page finds the messenger above it";
}

TEST_F(SnackBarTest, StandardNoticeLastsThreePointTwoSecondsAndFloatsWithMargins)
{
    AppSnackBar::show(page, QStringLiteral("已复制"));
    ASSERT_NE(bar(), nullptr);
    // The painted box keeps 12 px from the sides and the bottom (the widget pads 4 px for its shadow).
    EXPECT_EQ(bar()->geometry().left() + 4, 12);
    // QRect::right() is left + width - 1, hence the extra - 1. On the 414 px root a right() of 405
    // gives 414 - 405 - 1 + 4 = 12. The next line does the same with bottom(): 736 - 727 - 1 + 4 =
    // 12.
    EXPECT_EQ(root.width() - bar()->geometry().right() - 1 + 4, 12);
    EXPECT_EQ(root.height() - bar()->geometry().bottom() - 1 + 4, 12);
    // One millisecond short of the limit, then the last one: 3199 + 1 = 3200 ms pins the duration
    // from both sides.
    time.advance(3199ms);
    EXPECT_EQ(shown(), QStringLiteral("已复制"));
    time.advance(1ms);
    EXPECT_EQ(bar(), nullptr);
}

TEST_F(SnackBarTest, ANewNoticeReplacesTheOldOneAndGetsItsFullTime)
{
    AppSnackBar::show(page, QStringLiteral("第一条"));
    // A QPointer, because replacing a notice may delete its widget. The check below accepts either
    // outcome, deleted or merely hidden, and does not touch a dangling pointer.
    QPointer<QWidget> first = bar();
    time.advance(2s);
    AppSnackBar::show(page, QStringLiteral("第二条"));
    EXPECT_EQ(shown(), QStringLiteral("第二条"));
    EXPECT_TRUE(!first || !first->isVisible()) << "the first one left at once";
    // Now 2 s + 3.1 s = 5.1 s after the first notice, well past its 3.2 s, but 3.1 s into the
    // second. The last 100 ms complete the second one's own 3.2 s.
    time.advance(3100ms);
    EXPECT_EQ(shown(), QStringLiteral("第二条")) << "the first one's timer does not cut the second short";
    time.advance(100ms);
    EXPECT_EQ(bar(), nullptr);
}

TEST_F(SnackBarTest, EmphasisNoticeOutlivesItsDurationUntilTheUserOrTheNextNotice)
{
    const AppSnackBarOptions emphasis{.duration = 8s, .style = AppSnackBarStyle::emphasis};
    struct Case
    {
        const char *name;
        // The fixture is passed as an argument because the lambdas capture nothing. They reach its
        // members through a SnackBarTest reference from inside a derived test class, which
        // compiles because those members are public rather than protected.
        std::function<void(SnackBarTest &)> dismiss;
    };
    const Case cases[] = {
        {"action", [](SnackBarTest &t) {
             // A failed ASSERT in a lambda returns from the lambda alone, not from the test. The
             // loop then goes on, and the EXPECT_NE after dismiss reports the notice that is still
             // there.
             auto *action = t.bar()->findChild<QAbstractButton *>(QStringLiteral("snackBarAction"));
             ASSERT_NE(action, nullptr);
             EXPECT_EQ(action->text(), QStringLiteral("知道了"));
             clickButton(action);
         }},
        {"sideways swipe", [](SnackBarTest &t) {
             const QRect g = t.bar()->geometry();
             drag(&t.root, g.center(), QPoint(g.width() / 2, 0));
         }},
        {"next notice", [](SnackBarTest &t) { AppSnackBar::show(t.page, QStringLiteral("下一条")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppSnackBar::show(page, QStringLiteral("媒体诊断"), emphasis);
        // First exactly the nominal 8 s, then a minute more, so that neither the moment of expiry
        // nor a late timer takes the notice away.
        time.advance(8s);
        time.advance(60s);
        ASSERT_EQ(shown(), QStringLiteral("媒体诊断"));
        c.dismiss(*this);
        // Compares the text instead of expecting a null bar, since in the "next notice" case
        // another notice is up by now.
        EXPECT_NE(shown(), QStringLiteral("媒体诊断"));
        // Removes what the "next notice" case leaves behind, so that each case starts without a
        // notice.
        messenger->hideCurrentSnackBar();
    }
}

TEST_F(SnackBarTest, SwipeDirectionFollowsTheStyle)
{
    AppSnackBar::show(page, QStringLiteral("重点"), {.style = AppSnackBarStyle::emphasis});
    QRect g = bar()->geometry();
    drag(&root, g.center(), QPoint(0, g.height()));
    EXPECT_EQ(shown(), QStringLiteral("重点")) << "an emphasis notice ignores a downward swipe";
    // A fifth of the width must not dismiss, while half the width does in the test above, so the
    // threshold lies somewhere between the two.
    drag(&root, g.center(), QPoint(g.width() / 5, 0));
    EXPECT_EQ(shown(), QStringLiteral("重点")) << "a short sideways swipe springs back";
    // No time is advanced between the drag and this check: the bar must be back at its exact
    // starting geometry once drag returns.
    EXPECT_EQ(bar()->geometry(), g);

    AppSnackBar::show(page, QStringLiteral("普通"));
    // The geometry is read again because this is a new notice, and the drags have to start on it.
    g = bar()->geometry();
    drag(&root, g.center(), QPoint(g.width() / 2, 0));
    EXPECT_EQ(shown(), QStringLiteral("普通")) << "a standard notice ignores a sideways swipe";
    drag(&root, QPoint(g.center().x(), g.top() + 6), QPoint(0, g.height()));
    EXPECT_EQ(bar(), nullptr) << "and leaves with a downward one";
}

TEST_F(SnackBarTest, PlainNoticeLastsFourSeconds)
{
    // A plain notice goes straight to the messenger, without AppSnackBar, and has its own
    // duration: 3999 + 1 = 4000 ms against the standard 3200.
    messenger->showPlain(QStringLiteral("发送失败，请重试"));
    time.advance(3999ms);
    EXPECT_EQ(shown(), QStringLiteral("发送失败，请重试"));
    time.advance(1ms);
    EXPECT_EQ(bar(), nullptr);
}

TEST_F(SnackBarTest, RootKeyReachesTheAttachedMessengerWhileItLives)
{
    SnackBarMessengerKey &key = appRootScaffoldMessengerKey();
    // The key comes from a free function and not from the fixture, so it may outlive a test.
    // Detaching first makes the outcome independent of whatever was attached before.
    key.attach(nullptr);
    AppSnackBar::showWithMessenger(key.currentState(), QStringLiteral("该群聊已被解散"));
    EXPECT_EQ(bar(), nullptr);
    key.attach(messenger);
    AppSnackBar::showWithMessenger(key.currentState(), QStringLiteral("该群聊已被解散"),
                                   {.style = AppSnackBarStyle::emphasis});
    EXPECT_EQ(shown(), QStringLiteral("该群聊已被解散"));
    // The key must notice the deletion by itself, as nothing detaches it here. From this point
    // shown() and bar() may not be used in this test.
    delete messenger;
    messenger = nullptr;
    EXPECT_EQ(key.currentState(), nullptr);
}

// The root view's arrangement: the messenger's notices float over the canvas, while dialogs, sheets and
// overlays lie beside the canvas, not inside it.
TEST(SnackBarScopeTest, ARootMessengerServesEveryLayerOfItsScope)
{
    velmora::testing::ManualTimeSource time;
    async::ScopedTimeSource useTime{time};
    QWidget root;
    root.resize(414, 736);
    auto *canvas = new QWidget(&root);
    canvas->setGeometry(root.rect());
    auto *page = new QWidget(canvas);
    auto *modals = new ModalHost(&root);
    auto *overlay = new QWidget(&root);
    // The first argument is the host that normally carries the notices, the second the wider scope
    // that is served. With root as scope, widgets beside the canvas find this messenger too.
    auto *rootMessenger = new SnackBarMessenger(canvas, &root);
    auto *pageWithItsOwn = new QWidget(canvas);
    auto *ownMessenger = new SnackBarMessenger(pageWithItsOwn);
    root.show();

    auto *dialog = new QWidget;
    auto *dialogField = new QWidget(dialog);
    // The dialog's answer does not matter here, so its task is let go instead of being awaited;
    // what counts is that the layer stays open during the loop.
    async::fireAndForget(modals->showDialog(dialog), "test");
    auto *sheet = new QWidget;
    async::fireAndForget(modals->showSheet(sheet), "test");
    // Created before finish, and no events are flushed between finish and the loop, so the lookup
    // happens while the sheet is on its way out.
    auto *sheetChoice = new QWidget(sheet);
    ModalHost::finish(sheet, 1); // a sheet's entries close it first, then report through it

    struct Case
    {
        const char *from;
        QWidget *context;
        SnackBarMessenger *expected;
    };
    const Case cases[] = {
        {"a page on the canvas", page, rootMessenger},
        {"a dialog", dialog, rootMessenger},
        {"a field inside a dialog", dialogField, rootMessenger},
        {"a sheet that is closing", sheetChoice, rootMessenger},
        {"an overlay beside the canvas", overlay, rootMessenger},
        {"a page with a messenger of its own", pageWithItsOwn, ownMessenger},
    };
    for (const Case &c : cases) {
        // Both messengers are emptied, so a message found below was put there by this case and is
        // not left from an earlier one.
        rootMessenger->hideCurrentSnackBar();
        ownMessenger->hideCurrentSnackBar();
        EXPECT_EQ(SnackBarMessenger::of(c.context), c.expected) << c.from;
        AppSnackBar::show(c.context, QString::fromUtf8(c.from));
        EXPECT_EQ(c.expected->currentMessage(), QString::fromUtf8(c.from)) << c.from;
        ASSERT_NE(c.expected->currentSnackBar(), nullptr) << c.from;
        // The dialog stays open meanwhile: the root's notices stand over it, not under its scrim.
        QWidget *expectedParent = c.expected == rootMessenger ? static_cast<QWidget *>(modals) : c.expected->host();
        EXPECT_EQ(c.expected->currentSnackBar()->parentWidget(), expectedParent) << c.from;
    }

    // Without a wider scope a messenger serves its host's descendants only.
    delete rootMessenger;
    // Built with the host alone, so its reach ends at the canvas: page lies inside and finds it,
    // while dialogField sits under the modal host beside the canvas and gets null.
    auto *canvasOnly = new SnackBarMessenger(canvas);
    EXPECT_EQ(SnackBarMessenger::of(page), canvasOnly);
    EXPECT_EQ(SnackBarMessenger::of(dialogField), nullptr);
    // The dialog has been open since the start; it is dismissed and its events are handled before
    // root is destroyed.
    modals->dismissAll();
    flushEvents();
}

TEST(SnackBarLayerTest, ANoticeShownOverAModalStandsAboveItsScrimAndStaysWhenItCloses)
{
    QWidget root;
    root.resize(414, 736);
    auto *canvas = new QWidget(&root);
    canvas->setGeometry(root.rect());
    auto *modals = new ModalHost(&root);
    auto *messenger = new SnackBarMessenger(canvas, &root);
    root.show();
    auto *dialog = new QWidget;
    std::optional<std::any> result;
    // The optional stays empty until the dialog's task completes, so has_value() below tells that
    // the modal has really closed.
    collectInto(modals->showDialog(dialog), result);
    flushEvents();

    AppSnackBar::show(dialog, QStringLiteral("头像上传成功"));
    QWidget *snack = messenger->currentSnackBar();
    ASSERT_NE(snack, nullptr);
    // Taken in root coordinates because the notice changes parent when the modal closes; its own
    // geometry() could not be compared across the two parents.
    const QPoint middle = snack->mapTo(&root, snack->rect().center());
    // childAt returns the deepest widget at that point, which may be a label inside the notice, so
    // a descendant of the notice counts as a hit as well.
    QWidget *hit = root.childAt(middle);
    EXPECT_TRUE(hit == snack || snack->isAncestorOf(hit)) << "nothing of the modal lies over the notice";

    modals->closeTop();
    flushEvents();
    ASSERT_TRUE(result.has_value());
    // The pointer must be the same: the notice is moved from the modal layer to the canvas, not
    // closed and shown again.
    ASSERT_EQ(messenger->currentSnackBar(), snack) << "the notice outlives the modal";
    EXPECT_EQ(snack->parentWidget(), canvas);
    EXPECT_TRUE(snack->isVisible());
    EXPECT_EQ(snack->mapTo(&root, snack->rect().center()), middle) << "in the same place";
}

TEST_F(SnackBarTest, DemoNoticeAddsTheLanguagesSuffix)
{
    struct Case
    {
        QString label;
        bool chinese;
        QString expected;
    };
    // The Chinese suffix uses full-width brackets and no space, the English one starts with a
    // space. An empty label still gets the suffix, so the English result is " (demo)" with its
    // leading space.
    const Case cases[] = {
        {QStringLiteral("导出合同"), true, QStringLiteral("导出合同（演示）")},
        {QStringLiteral("Export"), false, QStringLiteral("Export (demo)")},
        {QString(), true, QStringLiteral("（演示）")},
        {QString(), false, QStringLiteral(" (demo)")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DemoUiFeedback::recordedText(c.label, c.chinese), c.expected);

    // recorded() and soon() take no language argument; they follow the probe, which the test
    // switches between calls.
    setChineseUiProbe([] { return true; });
    DemoUiFeedback::recorded(page, QStringLiteral("导出合同"));
    EXPECT_EQ(shown(), QStringLiteral("导出合同（演示）"));
    time.advance(3200ms);
    EXPECT_EQ(bar(), nullptr) << "a standard notice";
    DemoUiFeedback::soon(page);
    EXPECT_EQ(shown(), QStringLiteral("该能力即将开放（演示）"));
    setChineseUiProbe([] { return false; });
    DemoUiFeedback::soon(page);
    EXPECT_EQ(shown(), QStringLiteral("This capability is coming soon (demo)."));
    // An empty probe removes the test's lambda, so the forced language does not carry over into
    // later tests.
    setChineseUiProbe({});
}

// Fixture for the confirmation dialog. open() starts a dialog from page and returns at once; the
// result lands in answer when the dialog closes and events have been handled. A test therefore
// opens, acts on button() or host, calls flushEvents and then reads answer.
class ConfirmDialogTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        root.resize(414, 736);
        host = new design::ModalHost(&root);
        page = new QWidget(&root);
        page->setGeometry(root.rect());
        // page is created after host and would stack above it as the later sibling; lowering it
        // keeps the modal layer on top, where taps and dialogs belong.
        page->lower();
        root.show();
        // The lambda captures this and reads chinese at each call, so a test can change the
        // language by setting the field. It must be removed in TearDown, before the fixture is
        // gone.
        setChineseUiProbe([this] { return chinese; });
    }
    void TearDown() override
    {
        setChineseUiProbe({});
        // Deleting the host ends an open dialog with false, as the "layer gone" case shows. Doing
        // it here, with a flush, lets that answer arrive while the answer field still exists: root
        // is declared first and would otherwise be destroyed after it. In the "layer gone" case
        // host is already null, and deleting null does nothing.
        delete host;
        flushEvents();
    }

    void open(AppConfirmDialogOptions options = {}, QString message = QStringLiteral("删除后无法恢复。"))
    {
        collectInto(AppConfirmDialog::show(page, QStringLiteral("删除会话"), message, options), answer);
    }
    ThemeButton *button(const char *name) const
    {
        // Looks in the topmost modal, so it gives null when none is open. Call it after open() and
        // before the dialog closes.
        return host->topContent() ? host->topContent()->findChild<ThemeButton *>(QLatin1String(name)) : nullptr;
    }

    QWidget root;
    design::ModalHost *host = nullptr;
    QWidget *page = nullptr;
    bool chinese = true;
    std::optional<bool> answer;
};

TEST_F(ConfirmDialogTest, OnlyTheConfirmButtonAnswersTrue)
{
    struct Case
    {
        const char *name;
        std::function<void(ConfirmDialogTest &)> close;
        bool expected;
    };
    // "layer gone" has to stay last: it deletes the host, and any case after it would have no
    // layer to open a dialog in. The outside tap at (207, 8) is mid-width of the 414 px window and
    // 8 px from its top, above the card.
    const Case cases[] = {
        {"confirm", [](ConfirmDialogTest &t) { clickButton(t.button("confirmDialogConfirm")); }, true},
        {"cancel", [](ConfirmDialogTest &t) { clickButton(t.button("confirmDialogCancel")); }, false},
        {"tap outside", [](ConfirmDialogTest &t) { tap(t.host, QPoint(207, 8)); }, false},
        {"back", [](ConfirmDialogTest &t) { t.host->handleBack(); }, false},
        {"layer gone", [](ConfirmDialogTest &t) { delete t.host; t.host = nullptr; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset the previous case's answer would still be set, and the check that the
        // caller waits would fail.
        answer.reset();
        open();
        flushEvents();
        EXPECT_FALSE(answer) << "the caller waits for the dialog";
        c.close(*this);
        flushEvents();
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, c.expected);
    }
}

TEST_F(ConfirmDialogTest, LockedDialogClosesOnlyThroughItsButtons)
{
    open({.barrierDismissible = false});
    // The same tap and back step that close a normal dialog with false. Here both must leave
    // answer empty and the one modal in place.
    tap(host, QPoint(207, 8));
    host->handleBack();
    flushEvents();
    EXPECT_FALSE(answer);
    EXPECT_EQ(host->count(), 1);
    clickButton(button("confirmDialogCancel"));
    flushEvents();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

TEST_F(ConfirmDialogTest, LabelsFollowTheLanguageUnlessGiven)
{
    struct Case
    {
        bool chinese;
        AppConfirmDialogOptions options;
        QString cancel;
        QString confirm;
    };
    const Case cases[] = {
        {true, {}, QStringLiteral("取消"), QStringLiteral("确认")},
        {false, {}, QStringLiteral("Cancel"), QStringLiteral("Confirm")},
        {true, {.confirmLabel = QStringLiteral("删除"), .cancelLabel = QStringLiteral("再想想")},
         QStringLiteral("再想想"), QStringLiteral("删除")},
    };
    for (const Case &c : cases) {
        // Set before open(), so the dialog is built with this case's language already in force.
        chinese = c.chinese;
        open(c.options);
        // Read right after open() with no flush between, so the dialog's content must exist by the
        // time show returns.
        EXPECT_EQ(button("confirmDialogCancel")->text(), c.cancel);
        EXPECT_EQ(button("confirmDialogConfirm")->text(), c.confirm);
        host->dismissAll();
        flushEvents();
    }
}

TEST_F(ConfirmDialogTest, DestructiveConfirmIsRedWithWhiteText)
{
    open({.destructive = true});
    // Colours are 0xAARRGGBB: opaque red here, opaque white on the next line.
    EXPECT_EQ(button("confirmDialogConfirm")->backgroundColor().rgba(), 0xFFEF4444u);
    EXPECT_EQ(button("confirmDialogConfirm")->foregroundColor().rgba(), 0xFFFFFFFFu);
    host->dismissAll();
    open();
    // Without the destructive option the button takes the theme's primary colour, compared with
    // the current theme instead of a literal so that a theme change does not break the test.
    EXPECT_EQ(button("confirmDialogConfirm")->backgroundColor(), currentTheme().colors.primary);
}

TEST_F(ConfirmDialogTest, LongMessageScrollsWhileTheButtonsStayInView)
{
    // Six characters repeated 400 times make 2400, far more than the 736 px window can show at
    // once.
    open({}, QStringLiteral("很长的说明。").repeated(400));
    QWidget *content = host->topContent();
    // The content's geometry is relative to its frame; adding the frame's position gives the
    // card's place in the modal layer, which the 24 px margins are measured against.
    const QRect card = content->geometry().translated(host->topFrame()->pos());
    EXPECT_GE(card.top(), 24);
    EXPECT_LE(card.bottom(), root.height() - 24);
    QWidget *confirm = button("confirmDialogConfirm");
    // The button's rectangle is mapped into the card's coordinates, so a button pushed below the
    // card's edge by the long message would fail here.
    EXPECT_TRUE(content->rect().contains(QRect(confirm->mapTo(content, QPoint(0, 0)), confirm->size())));
    auto *scroll = content->findChild<QAbstractScrollArea *>(QStringLiteral("confirmDialogScroll"));
    ASSERT_NE(scroll, nullptr);
    // A maximum above zero means that the message is taller than the viewport, so it is the body
    // that scrolls and not the whole card.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

// A message of a few lines shows whole on a phone-sized window: the scroll body is as tall as the
// message, with nothing to scroll.
TEST_F(ConfirmDialogTest, AMessageThatFitsShowsWhole)
{
    const QString message = QStringLiteral(
        "After you continue, we will request microphone/camera permissions as needed for your current toggles, then "
        "start sending media to the meeting server. In a video room with the camera off, only audio is sent. You can "
        "change mic/camera anytime in-call.");
    open({}, message);
    flushEvents();
    QWidget *content = host->topContent();
    auto *scroll = content->findChild<QAbstractScrollArea *>(QStringLiteral("confirmDialogScroll"));
    auto *label = content->findChild<StyledLabel *>(QStringLiteral("confirmDialogMessage"));
    ASSERT_TRUE(scroll && label);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    // heightForWidth gives the height the wrapped text needs at the viewport's actual width; the
    // viewport must offer at least that.
    EXPECT_GE(scroll->viewport()->height(), label->heightForWidth(scroll->viewport()->width()));
    // Makes sure the message really is long enough: with four lines or fewer the checks above
    // could pass even if the body had a fixed small height.
    EXPECT_GT(label->height(), 4 * QFontMetrics(label->font()).height()) << "more than a four-line box";
}

// Several answers: each button closes the dialog with its index, the filled one may be red, and the
// buttons wrap inside the card when one line is too narrow for them.
TEST_F(ConfirmDialogTest, ChooseAnswersWithTheIndexOfTheButton)
{
    const QList<AppDialogAction> actions{{QStringLiteral("cancel"), QStringLiteral("Cancel")},
                                         {QStringLiteral("transfer"), QStringLiteral("Transfer host")},
                                         {QStringLiteral("end"), QStringLiteral("End meeting for all"), true, true}};
    // A click closes the dialog, so each index needs a dialog of its own, with a fresh optional to
    // receive the answer.
    for (int pick = 0; pick < 3; ++pick) {
        std::optional<int> chosen;
        collectInto(AppConfirmDialog::choose(page, QStringLiteral("You are the host"), QStringLiteral("Choose."), actions),
                    chosen);
        flushEvents();
        QWidget *content = host->topContent();
        ASSERT_NE(content, nullptr);
        for (const char *name : {"cancel", "transfer", "end"}) {
            ThemeButton *shown = button(name);
            ASSERT_NE(shown, nullptr) << name;
            EXPECT_TRUE(content->rect().contains(QRect(shown->mapTo(content, QPoint(0, 0)), shown->size()))) << name;
        }
        EXPECT_EQ(button("end")->backgroundColor().rgba(), 0xFFEF4444u);
        // An action's name doubles as its button's object name, which is how button() finds it.
        clickButton(button(actions[pick].name.toLatin1().constData()));
        flushEvents();
        // Comparing the optional itself also fails when no answer has arrived, because an empty
        // optional equals no number.
        EXPECT_EQ(chosen, pick);
    }
    std::optional<int> dismissed;
    collectInto(AppConfirmDialog::choose(page, QStringLiteral("You are the host"), QString(), actions), dismissed);
    flushEvents();
    host->closeTop();
    flushEvents();
    // Closing without a button gives -1, which cannot be mistaken for an index, as these start at
    // 0. The message is empty in this call, which choose must accept too.
    EXPECT_EQ(dismissed, -1);
}

TEST_F(ConfirmDialogTest, WithoutAModalLayerTheAnswerIsFalse)
{
    // A window of its own with no modal layer above it. The answer must still arrive, as false, so
    // that a caller waiting on it does not hang; the fixture's host is not used.
    QWidget alone;
    collectInto(AppConfirmDialog::show(&alone, QStringLiteral("标题"), QStringLiteral("内容")), answer);
    flushEvents();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

TEST(ThemeButtonTest, FilledAndOutlinedButtonsAreAtLeastFortyFourHigh)
{
    ThemeButton filled(ButtonVariant::filled, QStringLiteral("登录"));
    ThemeButton outlined(ButtonVariant::outlined, QStringLiteral("注册"));
    EXPECT_GE(filled.sizeHint().height(), 44);
    EXPECT_GE(outlined.sizeHint().height(), 44);
    const AppTheme &theme = currentTheme();
    EXPECT_EQ(theme.filledButton.radius, 6);
    // The alpha 0x33 is 51 of 255, a shadow at 20% opacity.
    EXPECT_EQ(theme.filledButton.shadowColor.rgba(), 0x33246BFDu);
    EXPECT_EQ(theme.outlinedButton.elevation, 0);
    filled.setEnabled(false);
    EXPECT_NEAR(filled.foregroundColor().alphaF(), 0.38, 0.01) << "disabled text at 38%";
}

TEST(StatusTagTest, VariantsPaintTheirColours)
{
    struct Case
    {
        StatusTagVariant variant;
        QRgb background;
        QRgb text;
    };
    const Case cases[] = {
        {StatusTagVariant::success, 0xFFDCFCE7, 0xFF166534},
        {StatusTagVariant::warning, 0xFFFEF3C7, 0xFF92400E},
        {StatusTagVariant::danger, 0xFFFEE2E2, 0xFF991B1B},
        {StatusTagVariant::info, 0xFFE8F0FF, 0xFF246BFD},
    };
    for (const Case &c : cases) {
        const StatusTagColors colors = statusTagColors(c.variant);
        EXPECT_EQ(colors.background.rgba(), c.background);
        EXPECT_EQ(colors.text.rgba(), c.text);
        // rgb() leaves the alpha out, so this compares just the colour with the text's; the next
        // line checks the border's 15% opacity, with a tolerance for rounding.
        EXPECT_EQ(colors.border.rgb(), QColor::fromRgba(c.text).rgb());
        EXPECT_NEAR(colors.border.alphaF(), 0.15, 0.01);

        StatusTag tag(QStringLiteral("待签署"), c.variant);
        // The tag is in no layout, so it is given its preferred size by hand before grab() paints
        // it into an image.
        tag.resize(tag.sizeHint());
        const QImage image = tag.grab().toImage();
        // Three pixels from the left is past the 1 px border, and mid-height stays away from the
        // corners, so the pixel shows the plain fill.
        EXPECT_EQ(image.pixel(3, image.height() / 2), c.background) << "filled inside its border";
    }
}

TEST(StatusTagTest, NeutralFollowsTheThemesOnSurfaceVariant)
{
    AppTheme theme = AppTheme::light();
    // Just this one colour is changed, to a value unlikely to occur by itself, so a match below
    // proves that text and border come from the theme while the background stays a fixed grey.
    theme.colors.onSurfaceVariant = QColor(0xFF123456);
    // statusTagColors takes no theme argument, so the altered theme has to be made the current
    // one; the guard limits that to this test.
    ScopedTheme scoped(theme);
    const StatusTagColors colors = statusTagColors(StatusTagVariant::neutral);
    EXPECT_EQ(colors.background.rgba(), 0xFFF3F4F6u);
    EXPECT_EQ(colors.text.rgba(), 0xFF123456u);
    EXPECT_EQ(colors.border.rgb(), QColor(0xFF123456).rgb());
}

TEST(StatusTagTest, SizeIsTheLabelPlusPaddingAndBorder)
{
    StatusTag tag(QStringLiteral("VERIFIED"), StatusTagVariant::success);
    const QSize size = tag.sizeHint();
    // 13 + 4 + 2 = 19 px. The width has just a lower bound, as it depends on the font's metrics.
    EXPECT_EQ(size.height(), 13 + 2 * 2 + 2 * 1) << "label-medium line 13, padding 2, border 1";
    EXPECT_GT(size.width(), 20);
}

} // namespace
