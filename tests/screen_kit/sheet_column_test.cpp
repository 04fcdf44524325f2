// The sheet column: its buttons close the sheet with their answers, inside the scroll body or pinned
// under it.

#include "screen_kit/sheet_column.h"

#include "design_system/components/modal_host.h"
#include "design_system/components/styled_label.h"
#include "design_system/widget_test_helpers.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::kit {
namespace {

using design::ButtonVariant;
using design::ModalHost;

// Each case builds its own host and sheet, since closing ends a sheet.
TEST(SheetColumnTest, ButtonsCloseTheSheetWithTheirAnswers)
{
    struct Case
    {
        const char *button;
        std::optional<int> answer; // none: closed without an answer
    };
    const Case cases[] = {{"sheetCancel", std::nullopt}, {"sheetPick", 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        QWidget root;
        root.resize(414, 736);
        auto *host = new ModalHost(&root);
        root.show();
        auto *sheet = new SheetColumn(u"sheet"_s, u"标题"_s, {});
        sheet->column()->addWidget(new QWidget);
        sheet->addClosingButton(u"sheetPick"_s, ButtonVariant::filled, u"选择"_s, 7);
        sheet->addCancelButton(u"sheetCancel"_s);
        std::optional<std::any> result;
        velmora::testing::collectInto(host->showSheet(sheet), result);
        // Pending events run before the click so that the sheet is up, and again after it so that
        // the close can finish and fill `result`.
        velmora::testing::flushEvents();

        sheet->findChild<QAbstractButton *>(QString::fromLatin1(c.button))->click();
        velmora::testing::flushEvents();
        ASSERT_TRUE(result.has_value());
        // The outer optional says that the sheet has closed, the inner std::any whether an answer
        // came with it: sheetCancel leaves an empty any, sheetPick one that holds 7.
        EXPECT_EQ(result->has_value(), c.answer.has_value());
        if (c.answer)
            EXPECT_EQ(std::any_cast<int>(*result), *c.answer);
    }
}

TEST(SheetColumnTest, PinnedButtonsStandUnderTheScrollBody)
{
    const struct
    {
        // Having margins at all is what pins the buttons; nullopt leaves them in the scrolled
        // content.
        std::optional<QMargins> pinned;
        bool buttonScrolls;
    } cases[] = {{std::nullopt, true}, {QMargins(24, 0, 24, 16), false}};
    for (const auto &c : cases) {
        SheetColumn sheet(u"sheet"_s, u"标题"_s, {.pinnedButtons = c.pinned});
        design::ThemeButton *button = sheet.addButton(u"sheetOk"_s, ButtonVariant::filled, u"确定"_s);
        QScrollArea *scroll = sheet.findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->widget()->isAncestorOf(button), c.buttonScrolls);
        // A pinned button must be a direct child of the sheet, so one that merely ended up outside
        // the scrolled content fails here.
        EXPECT_EQ(button->parentWidget() == &sheet, !c.buttonScrolls);
    }
}

TEST(SheetColumnTest, ButtonsStandAsTheLookSays)
{
    using Buttons = SheetColumn::Buttons;
    const struct
    {
        const char *what;
        SheetColumn::Look look;
        bool sideBySide;
        // True when the first button starts to the right of the content's left edge, so the row is
        // packed towards the right.
        bool atTheTrailingEnd;
        bool sameWidth;
    } cases[] = {
        {"stacked", {}, false, false, true},
        {"a dialog's actions", SheetColumn::dialogLook(), true, true, false},
        {"sharing a row", {.buttons = Buttons::evenRow}, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SheetColumn sheet(u"sheet"_s, u"标题"_s, c.look);
        // Content added after the column is made still stands above its buttons.
        auto *content = new QWidget;
        content->setFixedHeight(40);
        sheet.column()->addWidget(content);
        design::ThemeButton *cancel = sheet.addClosingButton(u"sheetCancel"_s, ButtonVariant::text, u"取消"_s, {});
        design::ThemeButton *save = sheet.addButton(u"sheetSave"_s, ButtonVariant::filled, u"保存"_s);
        sheet.resize(414, 400);
        sheet.show();
        velmora::testing::flushEvents();

        const QRect area = content->geometry();
        // The buttons need not share a parent with the content, so their corners are mapped into
        // its parent's coordinates before anything is compared.
        const QRect first(cancel->mapTo(content->parentWidget(), QPoint()), cancel->size());
        const QRect second(save->mapTo(content->parentWidget(), QPoint()), save->size());
        // QRect::bottom() is top + height - 1: content 40 high at top 0 has bottom 39, and a
        // button touching it starts at 40.
        EXPECT_GE(first.top(), area.bottom());
        EXPECT_EQ(first.center().y() == second.center().y(), c.sideBySide);
        if (c.sideBySide)
            EXPECT_LT(first.right(), second.left());
        // The last button ends flush with the content in all three looks, whether it fills the
        // width, shares it or is packed to the right.
        EXPECT_EQ(second.right(), area.right());
        EXPECT_EQ(first.left() > area.left(), c.atTheTrailingEnd);
        EXPECT_EQ(first.width() == second.width(), c.sameWidth);
        EXPECT_EQ(sheet.findChild<design::StyledLabel *>(u"sheetTitle"_s)->text(), u"标题"_s);
    }
}

TEST(SheetColumnTest, AShownSheetGrowsWithItsContent)
{
    QWidget root;
    root.resize(414, 736);
    auto *host = new ModalHost(&root);
    root.show();
    auto *sheet = new SheetColumn(u"sheet"_s, u"标题"_s, {});
    sheet->addCancelButton(u"sheetCancel"_s);
    std::optional<std::any> result;
    velmora::testing::collectInto(host->showSheet(sheet), result);
    velmora::testing::flushEvents();
    const int before = sheet->height();

    // What a load brings in later (a list of members) makes the sheet taller, not a scroll inside it.
    auto *list = new QWidget;
    list->setFixedHeight(200);
    // Index 1 puts the list behind the column's first item and ahead of what follows it.
    sheet->column()->insertWidget(1, list);
    velmora::testing::flushEvents();
    // The sheet gains 10 besides the list's own 200, so one that was 150 high becomes 360; an
    // unchanged height would mean that the list had gone into the scroll area.
    EXPECT_EQ(sheet->height(), before + 200 + 10);

    sheet->findChild<QAbstractButton *>(u"sheetCancel"_s)->click();
    velmora::testing::flushEvents();
    EXPECT_TRUE(result.has_value());
}

} // namespace
} // namespace velmora::kit
