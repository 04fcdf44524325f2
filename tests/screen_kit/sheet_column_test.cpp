// The sheet column: its buttons close the sheet with their answers, inside the scroll body or pinned
// under it.

#include "screen_kit/sheet_column.h"

#include "design_system/components/modal_host.h"
#include "design_system/widget_test_helpers.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::kit {
namespace {

using design::ButtonVariant;
using design::ModalHost;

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
        velmora::testing::flushEvents();

        sheet->findChild<QAbstractButton *>(QString::fromLatin1(c.button))->click();
        velmora::testing::flushEvents();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->has_value(), c.answer.has_value());
        if (c.answer)
            EXPECT_EQ(std::any_cast<int>(*result), *c.answer);
    }
}

TEST(SheetColumnTest, PinnedButtonsStandUnderTheScrollBody)
{
    const struct
    {
        std::optional<QMargins> pinned;
        bool buttonScrolls;
    } cases[] = {{std::nullopt, true}, {QMargins(24, 0, 24, 16), false}};
    for (const auto &c : cases) {
        SheetColumn sheet(u"sheet"_s, u"标题"_s, {.pinnedButtons = c.pinned});
        design::ThemeButton *button = sheet.addButton(u"sheetOk"_s, ButtonVariant::filled, u"确定"_s);
        QScrollArea *scroll = sheet.findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->widget()->isAncestorOf(button), c.buttonScrolls);
        EXPECT_EQ(button->parentWidget() == &sheet, !c.buttonScrolls);
    }
}

} // namespace
} // namespace velmora::kit
