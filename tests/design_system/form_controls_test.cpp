// Buttons, the sign-in fields, text inputs, cards, list rows and the row layouts.

#include "design_system/components/app_buttons.h"
#include "design_system/components/bounded_wrap.h"
#include "design_system/components/content_cards.h"
#include "design_system/components/contract_card.h"
#include "design_system/components/filter_button_row.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/labeled_field.h"
#include "design_system/components/outline_field_frame.h"
#include "design_system/components/section_headers.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_editing_controller.h"
#include "design_system/components/text_inputs.h"
#include "design_system/components/underline_tab_row.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/keyboard.h"
#include "design_system/utils/styled_text.h"
#include "design_system/widget_test_helpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velmora::design;
using velmora::testing::clickButton;
using velmora::testing::tap;

namespace {

// Shared by the field border and tab underline tests. Pixels are compared with it through rgb(),
// which leaves alpha out of the comparison.
const QColor kFocusBlue(0xFF246BFD);

// Types text as key presses (any script, unlike QTest::keyClicks).
void typeText(QWidget *target, const QString &text)
{
    // Walks UTF-16 units, so a character outside the basic plane would arrive as two separate
    // presses. The texts used here hold none.
    for (QChar c : text) {
        // The key code is 0 and the character travels in the event's text alone. sendEvent
        // delivers straight to the target, so the target does not need to have focus.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

// A shown, active window, so that focus moves as it does for a user.
class FocusWindow : public QWidget
{
public:
    FocusWindow()
    {
        m_column = new QVBoxLayout(this);
        resize(414, 400);
    }
    // Call this before showActive(), which closes the column with a stretch; a view added later
    // would land below that stretch. Adding to the layout also makes the window the view's parent,
    // so the window deletes it.
    void add(QWidget *view) { m_column->addWidget(view); }
    void showActive()
    {
        m_column->addStretch();
        show();
        activateWindow();
        // hasFocus() is true only inside the active window, so activation is forced here and the
        // pending events are run before a test reads any focus state.
        QApplication::setActiveWindow(this);
        QCoreApplication::processEvents();
    }

private:
    QVBoxLayout *m_column;
};

TEST(AppButtonsTest, WithoutACallbackTheButtonIsDisabledWithOneItIsPressed)
{
    int presses = 0;
    PrimaryButton primary([&] { ++presses; }, QStringLiteral("登录"));
    // Adding 10 here and 1 above makes the sum show which button ran: 11 means one press of each,
    // while two presses of the same button would give 2 or 20.
    SecondaryButton secondary([&] { presses += 10; }, QStringLiteral("注册"));
    primary.resize(primary.sizeHint());
    secondary.resize(secondary.sizeHint());
    clickButton(&primary);
    clickButton(&secondary);
    EXPECT_EQ(presses, 11);
    EXPECT_EQ(primary.variant(), ButtonVariant::filled);
    EXPECT_EQ(secondary.variant(), ButtonVariant::outlined);
    EXPECT_GE(primary.sizeHint().height(), 44);
    EXPECT_GE(secondary.sizeHint().height(), 44);

    // An empty callback is the way to get a disabled button. The click sent to this one further
    // down must leave the total at 11.
    PrimaryButton saving({}, QStringLiteral("保存中..."));
    SecondaryButton idle({}, QStringLiteral("Later"));
    EXPECT_FALSE(saving.isEnabled());
    EXPECT_FALSE(idle.isEnabled());
    EXPECT_NE(saving.backgroundColor(), currentTheme().colors.primary) << "drawn disabled";
    saving.resize(saving.sizeHint());
    clickButton(&saving);
    EXPECT_EQ(presses, 11);

    PrimaryButton withIcon([] {}, QStringLiteral("登录"), Icon::add);
    // Both buttons carry the same label, so the difference in width is due to the icon and its gap
    // alone.
    EXPECT_EQ(withIcon.sizeHint().width(), primary.sizeHint().width() + 28) << "an icon of 20 and a gap of 8";
}

TEST(ButtonKeysTest, AFocusedButtonAnswersSpaceAndEnter)
{
    struct Key
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool clicks;
    };
    // The modifiers matter: the keypad's Enter arrives with KeypadModifier and still has to click,
    // whereas Return held with Ctrl must not.
    const Key keys[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier, true},
        {"Return", Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false},
        {"A", Qt::Key_A, Qt::NoModifier, false},
    };
    int clicks = 0;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *primary = new PrimaryButton([&] { ++clicks; }, QStringLiteral("登录"));
    auto *text = new ThemeButton(ButtonVariant::text, QStringLiteral("忘记密码？"));
    // This button and the icon button are counted through the clicked signal, the primary one
    // through its callback, so the same key table covers both ways of hearing about a click.
    QObject::connect(text, &QAbstractButton::clicked, [&] { ++clicks; });
    auto *icon = new IconButton(Icon::visibility, Qt::black);
    QObject::connect(icon, &QAbstractButton::clicked, [&] { ++clicks; });
    auto *inert = new PrimaryButton(nullptr, QStringLiteral("无回调"));
    for (QWidget *button : {static_cast<QWidget *>(primary), static_cast<QWidget *>(text),
                            static_cast<QWidget *>(icon), static_cast<QWidget *>(inert)})
        layout->addWidget(button);
    window.show();

    for (QAbstractButton *button : {static_cast<QAbstractButton *>(primary), static_cast<QAbstractButton *>(text),
                                    static_cast<QAbstractButton *>(icon)}) {
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << button->text().toStdString();
        for (const Key &k : keys) {
            // Starting from zero for each key means a click that comes twice shows up as 2 and
            // cannot hide in a running total.
            clicks = 0;
            QTest::keyClick(button, k.key, k.modifiers);
            EXPECT_EQ(clicks, k.clicks ? 1 : 0) << k.name << " on " << button->metaObject()->className();
        }
    }
    // Holding Enter down clicks once, not once per repeat.
    clicks = 0;
    // The last argument is the auto-repeat flag. The two presses differ in it alone and no release
    // comes between them, which is what a held key looks like to the button.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), false);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(primary, &press);
    QApplication::sendEvent(primary, &repeat);
    EXPECT_EQ(clicks, 1);
    // A button without a callback stays inert.
    EXPECT_FALSE(inert->isEnabled());
    bool inertClicked = false;
    // There is no callback to count with, so the signal itself is watched: a disabled button must
    // not emit it for either key.
    QObject::connect(inert, &QAbstractButton::clicked, [&] { inertClicked = true; });
    QTest::keyClick(inert, Qt::Key_Return);
    QTest::keyClick(inert, Qt::Key_Space);
    EXPECT_FALSE(inertClicked);
}

TEST(FormKeyboardTest, EnterMovesToTheNextFieldAndRunsTheMainButtonFromTheLast)
{
    int submits = 0;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    TextEditingController identifier, password;
    auto *first = new LabeledOutlineTextField({.label = QStringLiteral("账号"), .controller = &identifier});
    auto *second = new LabeledOutlineTextField({.label = QStringLiteral("密码"), .controller = &password,
                                                .obscure = true});
    auto *button = new PrimaryButton([&] { ++submits; }, QStringLiteral("登录"));
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(button);
    // The list gives the order in which Enter moves through the fields, and its last entry is the
    // one from which the button is run.
    bindFormKeyboard({first->lineEdit(), second->lineEdit()}, button);
    window.show();
    window.activateWindow();

    first->lineEdit()->setFocus();
    QTest::keyClick(first->lineEdit(), Qt::Key_Return);
    // focusWidget() on the window reports which child holds the focus within it, even if the
    // platform has not made the window active. hasFocus() would depend on that.
    EXPECT_EQ(window.focusWidget(), second->lineEdit()) << "Enter in a field that is not the last goes on";
    // A submit that was queued and not run at once would go unnoticed without this, and the check
    // for zero would pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(submits, 0);

    QTest::keyClicks(second->lineEdit(), QStringLiteral("secret"));
    QTest::keyClick(second->lineEdit(), Qt::Key_Enter, Qt::KeypadModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(submits, 1) << "Enter in the last field runs the main button";
    EXPECT_EQ(password.text(), QStringLiteral("secret")) << "the key does not reach the text";

    // A disabled main button (a request under way) is not run.
    button->setEnabled(false);
    // The count stays at the 1 reached above, so neither a direct nor a queued run gets past the
    // disabled button.
    QTest::keyClick(second->lineEdit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(submits, 1);
}

TEST(LabeledOutlineTextFieldTest, BorderIsLightWithALeadingIconDarkWithoutAndBlueWhileFocused)
{
    TextEditingController account, code;
    FocusWindow window;
    window.add(new QLineEdit); // takes the first focus
    auto *withIcon = new LabeledOutlineTextField(
        {.label = QStringLiteral("账号"), .controller = &account, .hint = QStringLiteral("请输入账号"), .leadingIcon = Icon::person});
    auto *plain = new LabeledOutlineTextField({.label = QStringLiteral("验证码"), .controller = &code, .hint = QStringLiteral("6 位")});
    window.add(withIcon);
    window.add(plain);
    // Has to come before the focus checks: until the window is active, setFocus() on a field does
    // not make its hasFocus() true.
    window.showActive();

    // The two colours at rest differ only by the leading icon: this field has one, the plain field
    // below does not.
    EXPECT_EQ(withIcon->frame()->borderColor(), QColor(0xFFC4C5D5));
    EXPECT_EQ(withIcon->frame()->borderWidth(), 1);
    EXPECT_EQ(plain->frame()->borderColor(), QColor(0xFF757684));
    EXPECT_EQ(plain->frame()->borderWidth(), 1);
    EXPECT_EQ(withIcon->frame()->look().radius, 6);
    EXPECT_EQ(withIcon->frame()->height(), 44);
    EXPECT_EQ(withIcon->caption()->style().color, QColor(0xFF6B7280));

    // The order counts. The plain field comes last and keeps the focus after the loop, so the icon
    // field can then be checked for its resting colour and the plain one for its painted blue
    // border.
    for (LabeledOutlineTextField *field : {withIcon, plain}) {
        field->lineEdit()->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(field->lineEdit()->hasFocus());
        EXPECT_EQ(field->frame()->borderColor(), kFocusBlue);
        EXPECT_EQ(field->frame()->borderWidth(), 2);
    }
    EXPECT_EQ(withIcon->frame()->borderColor(), QColor(0xFFC4C5D5)) << "back to light once focus left";

    // The painted border follows: a blue pixel on the focused field's left edge.
    const QImage image = plain->frame()->grab().toImage();
    // Halfway down the left edge the rounded corners of radius 6 are far away, so column 0 shows
    // the straight part of the border.
    EXPECT_EQ(image.pixelColor(0, image.height() / 2).rgb(), kFocusBlue.rgb());
}

TEST(LabeledOutlineTextFieldTest, AnObscuredFieldShowsOneBulletPerCharacter)
{
    TextEditingController password;
    LabeledOutlineTextField field({.label = QStringLiteral("密码"), .controller = &password, .hint = QString(), .obscure = true});
    // Sent with typeText because the password mixes Latin letters, a euro sign and Chinese
    // characters.
    typeText(field.lineEdit(), QStringLiteral("s3cr€t 密码"));
    EXPECT_EQ(password.text(), QStringLiteral("s3cr€t 密码")) << "the controller gets the real text";
    // Nine bullets for nine characters: six in "s3cr€t", one space and two Chinese characters. The
    // space counts like the rest.
    EXPECT_EQ(field.lineEdit()->displayText(), QString(9, QChar(kObscuringCharacter)));
    // The bullets change only what is displayed. These hints tell an input method to hide the text
    // too and not to offer or learn words from it.
    EXPECT_TRUE(field.lineEdit()->inputMethodHints().testFlag(Qt::ImhHiddenText));
    EXPECT_TRUE(field.lineEdit()->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));

    TextEditingController visible(QStringLiteral("zhang"));
    LabeledOutlineTextField open({.label = QStringLiteral("账号"), .controller = &visible});
    EXPECT_EQ(open.lineEdit()->displayText(), QStringLiteral("zhang"));
    // The open field is the counterpart: without obscure, word prediction stays available.
    EXPECT_FALSE(open.lineEdit()->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
}

TEST(LabeledOutlineTextFieldTest, FieldAndControllerStayInStep)
{
    TextEditingController controller(QStringLiteral("initial"));
    // Held by pointer so that the field can be destroyed while the controller lives on. Args is
    // spelled out because make_unique cannot deduce a type from a bare braced list.
    auto field = std::make_unique<LabeledOutlineTextField>(
        LabeledOutlineTextField::Args{.label = QStringLiteral("账号"), .controller = &controller});
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("initial"));
    controller.setText(QStringLiteral("from the page"));
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("from the page"));
    // Emptied first, since the keys would otherwise be added to the text that came from the
    // controller.
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("typed"));
    EXPECT_EQ(controller.text(), QStringLiteral("typed"));
    // From here the controller outlives its field, so a connection left behind would make the next
    // setText() reach into freed memory.
    field.reset();
    controller.setText(QStringLiteral("after the field is gone")); // must not touch the deleted field
    EXPECT_EQ(controller.text(), QStringLiteral("after the field is gone"));
}

TEST(TextInputsTest, TextAreaShowsItsMinimumLinesEmptyAndGrowsToItsMaximum)
{
    FocusWindow window;
    auto *area = new TextArea(QStringLiteral("请输入备注"), 4, 6);
    window.add(area);
    window.showActive();
    EXPECT_EQ(area->visibleLines(), 4);
    // Taken with four empty lines showing. The later heights are this one plus whole lines: one
    // more for five lines of text, two more at the maximum of six.
    const int emptyHeight = area->height();
    const int line = area->editor()->fontMetrics().lineSpacing();

    area->editor()->setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
    // Lets any resize that the new text has queued take place before the height is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(area->visibleLines(), 5);
    EXPECT_EQ(area->height(), emptyHeight + line);

    area->editor()->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"));
    QCoreApplication::processEvents();
    EXPECT_EQ(area->visibleLines(), 6) << "stops growing at the maximum and scrolls";
    EXPECT_EQ(area->height(), emptyHeight + 2 * line);
    // Nine lines in room for six leave three out of view, so the scroll bar must have somewhere to
    // go.
    EXPECT_GT(area->editor()->verticalScrollBar()->maximum(), 0);

    area->editor()->clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(area->height(), emptyHeight) << "shrinks back";
}

// With a maximum of one line Return is swallowed and not turned into a space: the space in "one
// two" comes from the typed " two". With room for more lines the same key inserts a line break.
TEST(TextInputsTest, ASingleLineTextAreaTakesNoLineBreak)
{
    TextArea area(QString(), 1, 1);
    QTest::keyClicks(area.editor(), QStringLiteral("one"));
    QTest::keyClick(area.editor(), Qt::Key_Return);
    QTest::keyClicks(area.editor(), QStringLiteral(" two"));
    EXPECT_EQ(area.editor()->toPlainText(), QStringLiteral("one two"));

    TextArea multi(QString(), 4, 8);
    QTest::keyClicks(multi.editor(), QStringLiteral("one"));
    QTest::keyClick(multi.editor(), Qt::Key_Return);
    EXPECT_EQ(multi.editor()->toPlainText(), QStringLiteral("one\n"));
}

TEST(TextInputsTest, SearchSubmitsTheEnteredTextAndAppInputIsReadOnly)
{
    QStringList submitted;
    SearchInput search(QStringLiteral("搜索"), [&](const QString &text) { submitted << text; });
    typeText(search.lineEdit(), QStringLiteral("合同 2024"));
    QTest::keyClick(search.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{QStringLiteral("合同 2024")});
    // The enter key type is what an on-screen keyboard reads to label its enter key, here as a
    // search key.
    EXPECT_EQ(search.lineEdit()->inputMethodQuery(Qt::ImEnterKeyType).toInt(), int(Qt::EnterKeySearch));
    EXPECT_EQ(search.height(), 56);

    AppInput input(QStringLiteral("设备采购合同"));
    QTest::keyClicks(input.lineEdit(), QStringLiteral("x"));
    // The constructor's text becomes the placeholder, so a read-only input stays empty after a key
    // press and still shows its words.
    EXPECT_TRUE(input.lineEdit()->text().isEmpty());
    EXPECT_EQ(input.lineEdit()->placeholderText(), QStringLiteral("设备采购合同"));
    EXPECT_EQ(input.height(), 56);
}

TEST(AppListItemTest, CutsTheTitleAfterOneLineAndTheSubtitleAfterTwo)
{
    int taps = 0;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    // Both texts are far longer than a 414 wide window can show in the lines allowed, so each must
    // be cut. The short item further down is the control that must not be.
    auto *item = new AppListItem(QString(40, QChar(u'合')) + QStringLiteral(" title that goes on and on"),
                                 QString(20, QChar(u'签')) + QStringLiteral(" a subtitle long enough for three lines ") +
                                     QString(60, QChar(u'约')),
                                 nullptr, nullptr, [&] { ++taps; });
    auto *shortItem = new AppListItem(QStringLiteral("短标题"), QStringLiteral("短"), nullptr, nullptr, {});
    column->addWidget(item);
    column->addWidget(shortItem);
    column->addStretch();
    window.resize(414, 500);
    window.show();
    column->activate();

    StyledLabel *title = item->titleLabel();
    StyledLabel *subtitle = item->subtitleLabel();
    EXPECT_TRUE(title->isCut());
    EXPECT_TRUE(subtitle->isCut());
    // The label's height is a whole number while the line height may be fractional, so a
    // difference of up to 1 is accepted.
    EXPECT_NEAR(title->height(), title->style().lineHeight(), 1.0) << "one line";
    EXPECT_NEAR(subtitle->height(), 2 * subtitle->style().lineHeight(), 1.0) << "two lines";
    EXPECT_TRUE(subtitle->style().italic);
    EXPECT_EQ(title->style().weight, 600);
    EXPECT_FALSE(shortItem->titleLabel()->isCut());
    EXPECT_FALSE(shortItem->subtitleLabel()->isCut());

    // The item sits directly in the window, so its geometry is already in window coordinates and
    // its centre can be tapped without mapping.
    tap(&window, item->geometry().center());
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(shortItem->isTappable()) << "no callback, no reaction";
}

TEST(ContractCardTest, ShowsTheButtonOnlyWithBothLabelAndCallback)
{
    struct Case
    {
        std::optional<QString> label;
        bool callback;
        bool button;
    };
    // The four combinations of label and callback. Having just one of them must leave the button
    // out altogether, not show it disabled.
    const Case cases[] = {
        {QStringLiteral("去签署"), true, true},
        {QStringLiteral("去签署"), false, false},
        {std::nullopt, true, false},
        {std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        int presses = 0;
        ContractCard card({.title = QStringLiteral("设备采购合同"),
                           .subtitle = QStringLiteral("对方：某某制造"),
                           .statusLabel = QStringLiteral("待签署"),
                           .statusVariant = StatusTagVariant::warning,
                           .actionLabel = c.label,
                           .onAction = c.callback ? std::function<void()>([&] { ++presses; }) : nullptr});
        EXPECT_EQ(card.actionButton() != nullptr, c.button) << c.label.value_or(QStringLiteral("-")).toStdString() << c.callback;
        // Searches the card's whole subtree, so a button that was created but not handed out by
        // actionButton() would be found too.
        EXPECT_EQ(card.findChildren<QAbstractButton *>().size(), c.button ? 1 : 0);
        if (card.actionButton()) {
            // Reading the optional is sound here because a button exists only when the case has a
            // label.
            EXPECT_EQ(card.actionButton()->text(), *c.label);
            card.actionButton()->click();
            EXPECT_EQ(presses, 1);
        }
        EXPECT_EQ(card.findChildren<StatusTag *>().size(), 1);
    }
}

TEST(ContractCardTest, TakesTheLayeredShadowOfTheThemesBrightness)
{
    ContractCard light({.title = QStringLiteral("A"), .subtitle = QStringLiteral("B"), .statusLabel = QStringLiteral("C")});
    EXPECT_EQ(light.decoration().shadows.size(), 3);
    EXPECT_EQ(light.decoration().borderColor, QColor(0xFFE5E7EB));
    EXPECT_EQ(light.decoration().radius, 14);
    // The dark theme applies from here to the end of the scope. The light card has been checked by
    // now, so the test does not depend on whether a card that already exists follows a change of
    // theme.
    ScopedTheme dark(AppTheme::dark());
    ContractCard night({.title = QStringLiteral("A"), .subtitle = QStringLiteral("B"), .statusLabel = QStringLiteral("C")});
    EXPECT_EQ(night.decoration().shadows.size(), 2);
    EXPECT_EQ(night.decoration().borderColor, QColor(0xFF334155));
    EXPECT_EQ(night.decoration().fill, QColor(0xFF1E293B));
}

TEST(FilterOutlineButtonRowTest, MinusOneSelectsNothingAndEveryTapStillReportsItsIndex)
{
    const QStringList labels{QStringLiteral("全部"), QStringLiteral("待签署"), QStringLiteral("已生效")};
    // No selection, the first button and the last one. With -1 no index matches, so all three have
    // to come out outlined.
    for (int selected : {-1, 0, 2}) {
        QList<int> reported;
        FilterOutlineButtonRow row(labels, selected, [&](int index) { reported << index; });
        ASSERT_EQ(row.count(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(row.buttonAt(i)->variant(), i == selected ? ButtonVariant::filled : ButtonVariant::outlined)
                << selected << " " << i;
            // Clicked in index order, which is why the list must read 0, 1, 2 in each round,
            // whichever button is selected.
            row.buttonAt(i)->click();
        }
        EXPECT_EQ(reported, (QList<int>{0, 1, 2})) << "the selected one included";
    }
    FilterOutlineButtonRow inert(labels, 0, {});
    // Button 1 is not the selected one here, so it is the missing callback that disables it.
    EXPECT_FALSE(inert.buttonAt(1)->isEnabled());
}

TEST(FilterOutlineButtonRowTest, ButtonsWrapWithTwelveBetweenThem)
{
    QStringList labels;
    for (int i = 0; i < 8; ++i)
        labels << QStringLiteral("筛选条件 %1").arg(i);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    // Without margins the row is as wide as the window, which puts the first button at 0 and makes
    // 413 the last column a button may reach.
    column->setContentsMargins(0, 0, 0, 0);
    auto *row = new FilterOutlineButtonRow(labels, 3, [](int) {});
    column->addWidget(row);
    column->addStretch();
    window.resize(414, 600);
    window.show();
    column->activate();
    const QRect first = row->buttonAt(0)->geometry();
    const QRect second = row->buttonAt(1)->geometry();
    EXPECT_EQ(first.left(), 0);
    EXPECT_EQ(second.left(), first.right() + 1 + 12);
    int lines = 1;
    for (int i = 1; i < 8; ++i) {
        // A line break is recognised by a button lying lower than the one before it. Such a button
        // must start at the left edge, 12 under the previous one.
        if (row->buttonAt(i)->y() > row->buttonAt(i - 1)->y()) {
            ++lines;
            EXPECT_EQ(row->buttonAt(i)->x(), 0) << "a new line starts at the left";
            EXPECT_EQ(row->buttonAt(i)->y(), row->buttonAt(i - 1)->geometry().bottom() + 1 + 12);
        }
        EXPECT_LE(row->buttonAt(i)->geometry().right(), 413);
    }
    // Makes sure the wrapping checks in the loop ran at all; on a single line they would be
    // skipped and the test would pass unproven.
    EXPECT_GT(lines, 1);
}

TEST(BoundedWrapTest, InAHorizontallyUnboundedParentTakesTheWindowWidthAndWrapsThere)
{
    QWidget window;
    window.resize(414, 736);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *scroller = new QScrollArea;
    scroller->setWidgetResizable(false); // sideways it gives no bound: children get the width they ask for
    column->addWidget(scroller);
    QList<QWidget *> children;
    for (int i = 0; i < 10; ++i) {
        auto *child = new QWidget;
        // Heights alternate between 20 and 30, so each line of the wrap holds at least one child
        // of 30 and the smaller ones show how they are aligned.
        child->setFixedSize(100, i % 2 ? 30 : 20);
        children << child;
    }
    auto *wrap = new BoundedWrap(children);
    scroller->setWidget(wrap);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(wrap->width(), 414) << "sized itself on show: no layout places it";
    // Three children take 3 * 100 + 2 * 12 = 324, a fourth would make 436. Ten children therefore
    // fill lines of 3, 3, 3 and 1.
    EXPECT_EQ(wrap->lineCount(), 4) << "three of 100 and two gaps of 12 fit in 414; four do not";
    // Child 3 opens the second line, below a first line of 30 and a gap of 12. It is 30 high
    // itself, so centring does not move it down.
    EXPECT_EQ(children[3]->pos(), QPoint(0, 30 + 12));
    // Half of the 10 by which the 20 high child falls short of its line.
    EXPECT_EQ(children[0]->y(), 5) << "a shorter child is centred across its line";
    EXPECT_EQ(wrap->height(), 4 * 30 + 3 * 12);

    window.resize(600, 736);
    QCoreApplication::processEvents();
    EXPECT_EQ(wrap->width(), 600) << "follows the window";
    // Five children take 5 * 100 + 4 * 12 = 548 and a sixth would need 660, so at 600 the ten go
    // into two lines of five.
    EXPECT_EQ(wrap->lineCount(), 2);

    // In a row that sizes its children by their wish (inside a sideways scrolling area) the same holds.
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    QList<QWidget *> more;
    for (int i = 0; i < 4; ++i) {
        auto *child = new QWidget;
        child->setFixedSize(250, 20);
        more << child;
    }
    auto *inRow = new BoundedWrap(more);
    rowLayout->addWidget(inRow);
    auto *sideways = new QScrollArea;
    sideways->setWidget(row);
    column->addWidget(sideways);
    QCoreApplication::processEvents();
    // The scroll area does not size its widget to fit here, so the row is told to take the size
    // its layout wishes for.
    row->adjustSize();
    EXPECT_EQ(inRow->width(), 600);
    // Two children of 250 and a gap take 512, a third would make 774, so four children need two
    // lines in 600.
    EXPECT_EQ(inRow->lineCount(), 2);
}

TEST(BoundedWrapTest, InABoundedParentTakesTheGivenWidth)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 0, 16, 0);
    QList<QWidget *> children;
    for (int i = 0; i < 5; ++i) {
        auto *child = new QWidget;
        child->setFixedSize(100, 20);
        children << child;
    }
    auto *wrap = new BoundedWrap(children);
    column->addWidget(wrap);
    column->addStretch();
    window.resize(300, 400);
    window.show();
    column->activate();
    // 300 less the margins of 16 on both sides. Here the layout's width wins, and the window's own
    // 300 must not be used.
    EXPECT_EQ(wrap->width(), 268);
    // Two children and a gap take 212 and a third would need 324, so in 268 the five go into lines
    // of 2, 2 and 1.
    EXPECT_EQ(wrap->lineCount(), 3);
    EXPECT_EQ(wrap->height(), 3 * 20 + 2 * 12);
}

TEST(UnderlineScrollTabRowTest, MarksTheSelectedTabAndReportsTaps)
{
    QList<int> taps;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *row = new UnderlineScrollTabRow({QStringLiteral("概览"), QStringLiteral("回款"), QStringLiteral("应收")}, 1,
                                          [&](int index) { taps << index; });
    column->addWidget(row);
    column->addStretch();
    window.resize(414, 200);
    window.show();
    column->activate();
    ASSERT_EQ(row->count(), 3);
    EXPECT_EQ(row->tabAt(0)->height(), row->tabAt(1)->height()) << "the underline does not change the height";
    EXPECT_EQ(row->tabAt(1)->x(), row->tabAt(0)->geometry().right() + 1 + 12);

    // Each tab is grabbed on its own, so the last row of its image is the tab's own bottom edge,
    // where the underline is painted.
    const QImage selected = row->tabAt(1)->grab().toImage();
    const QImage plain = row->tabAt(0)->grab().toImage();
    EXPECT_EQ(selected.pixelColor(selected.width() / 2, selected.height() - 1).rgb(), kFocusBlue.rgb());
    EXPECT_NE(plain.pixelColor(plain.width() / 2, plain.height() - 1).rgb(), kFocusBlue.rgb());

    // Tapped from last to first, so the reported order shows the real indices. Tab 1 is already
    // selected and must report as well.
    for (int i : {2, 1, 0})
        tap(&window, row->tabAt(i)->mapTo(&window, row->tabAt(i)->rect().center()));
    EXPECT_EQ(taps, (QList<int>{2, 1, 0}));
}

TEST(UnderlineScrollTabRowTest, EveryLabelShowsWholeWhereTheTabsCanFit)
{
    // The message centre's English tabs in the 382 px between its margins at 414 px: 24 on either side
    // of each label would not fit; the row closes the space up instead of cutting "System".
    const QStringList labels = {QStringLiteral("All"), QStringLiteral("Negotiation"), QStringLiteral("Contracts"),
                                QStringLiteral("System")};
    // 120 is the counter-case: too narrow even with the space closed up, so the last tab runs past
    // the viewport's right edge.
    const struct
    {
        int width;
        bool allWhole;
    } cases[] = {{382, true}, {600, true}, {120, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *row = new UnderlineScrollTabRow(labels, 0, [](int) {});
        column->addWidget(row);
        column->addStretch();
        window.resize(c.width, 200);
        window.show();
        column->activate();
        // Gives a fit that is worked out after the resize the chance to reach the tabs before they
        // are measured.
        QApplication::processEvents();
        const QWidget *last = row->tabAt(3);
        // Maps the point just past the tab's last pixel, so a tab that ends exactly at the
        // viewport's edge still counts as whole under the <= below. Measuring in the viewport
        // shows what is visible there.
        const int lastRight = last->mapTo(row->viewport(), QPoint(last->width(), 0)).x();
        EXPECT_EQ(lastRight <= row->viewport()->width(), c.allWhole);
        // Checked at all three widths: space is saved inside the tabs, around their labels, and
        // not between them.
        EXPECT_EQ(row->tabAt(1)->x(), row->tabAt(0)->geometry().right() + 1 + 12) << "the gaps stay 12";
    }
}

TEST(SegmentedButtonTest, ALabelTooLongForItsSegmentTakesMoreLines)
{
    struct Case
    {
        const char *name;
        QStringList labels;
        int width;
        bool taller;
    };
    // The first two cases share a width of 382, so the difference in height comes from the length
    // of the labels alone.
    const Case cases[] = {
        {"the settings' languages in English", {QStringLiteral("Follow system"), QStringLiteral("Simplified Chinese"), QStringLiteral("English")}, 382, true},
        {"short labels", {QStringLiteral("跟随系统"), QStringLiteral("简体中文"), QStringLiteral("英文")}, 382, false},
        {"the report types in English, in a card", {QStringLiteral("Contract transaction report"), QStringLiteral("Valuation report"), QStringLiteral("Risk assessment report")}, 354, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 0, 16, 0);
        auto *segments = new SegmentedButton(c.labels, 0, {});
        column->addWidget(segments);
        column->addStretch();
        // The 32 makes up for the column's margins of 16 on each side, which leaves the segments
        // exactly the width of the case.
        window.resize(c.width + 32, 300);
        window.show();
        column->activate();
        // The height depends on the width, which is known only after the first layout pass.
        // Without a turn of the event loop the old height would be measured.
        QTest::qWait(1); // the height it asked for once it knew its width
        EXPECT_EQ(segments->height() > 40, c.taller);
        // Every label, the selected one beside its check mark, shows whole in its segment.
        for (int i = 0; i < c.labels.size(); ++i) {
            // The text's share of a segment: its width less 12 on each side and the 18 and 8 for
            // the check mark. All labels are measured this way although only the first is
            // selected, so the height must also do for the others with a mark beside them.
            const qreal room = segments->segmentRect(i).width() - 2 * 12 - 18 - 8;
            EXPECT_FALSE(segments->isLabelCut(i)) << i;
            // The expected height is found by laying the label out again in that room with the
            // theme's label style. The int() drops a fraction that a whole widget height need not
            // cover.
            EXPECT_GE(segments->height(), int(StyledText(c.labels.at(i), currentTheme().text.labelLarge, 3).sizeForWidth(room).height()));
        }
    }
}

TEST(SectionHeadersTest, PaddingAndRoles)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    // Spacing and margins are zero so that the positions and heights measured below come from the
    // headers themselves.
    column->setSpacing(0);
    auto *list = new ListSectionHeader(QStringLiteral("通用"));
    auto *section = new SectionHeader(QStringLiteral("合同中心"));
    column->addWidget(list);
    column->addWidget(section);
    column->addStretch();
    window.resize(414, 300);
    window.show();
    column->activate();
    EXPECT_EQ(list->label()->geometry().topLeft(), QPoint(16, 16));
    EXPECT_EQ(list->label()->width(), 414 - 32);
    // 16 above the label and 6 below it. The label starts at y 16, so what remains under it is the
    // 6.
    EXPECT_EQ(list->height(), list->label()->height() + 16 + 6);
    EXPECT_EQ(list->label()->style().weight, 700);
    // Unlike the list header, this one has no side padding: its label spans the full 414, and 12
    // of height is all it adds.
    EXPECT_EQ(section->label()->width(), 414);
    EXPECT_EQ(section->height(), section->label()->height() + 12);
    EXPECT_EQ(section->label()->style().size, 18);
}

} // namespace
