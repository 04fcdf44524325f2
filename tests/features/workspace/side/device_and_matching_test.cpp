/*
 * Tests the device list with its revoke dialog, and the two matching pages, on the shared
 * side-page fixture. A test opens a page by its location, taps widgets, waits on the modal host or
 * the path stack, and then takes the notices that were shown. The stack holds home plus the opened
 * page, so two paths mean the page is still there and one means it has gone.
 */
#include "design_system/components/app_top_bar.h"
#include "design_system/components/content_cards.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "features/workspace/devices/device_management_page.h"
#include "features/workspace/kit/pill.h"
#include "features/workspace/kit/workspace_list_row.h"
#include "features/workspace/matching/matching_pages.h"
#include "side_pages_fixture.h"

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

using DeviceManagementTest = SidePagesTest;
using MatchingPagesTest = SidePagesTest;

// Returns nullptr for a row without the button, which is how the tests tell the current device
// from the others.
design::ThemeButton *revokeButton(const WorkspaceListRow *row)
{
    return row->findChild<design::ThemeButton *>(u"deviceRevoke"_s);
}

// Searches only the topmost modal and gives nullptr while there is none, so it can be polled until
// a dialog appears.
design::ThemeButton *dialogButton(design::ModalHost *host, const char *name)
{
    return host->topContent() ? host->topContent()->findChild<design::ThemeButton *>(QLatin1String(name)) : nullptr;
}

TEST_F(DeviceManagementTest, OnlyOtherDevicesOfferRevoke)
{
    auto *page = open<DeviceManagementPage>(u"/devices"_s);
    ASSERT_NE(page, nullptr);
    // These row pointers are used again after the language switch, so retranslating has to relabel
    // the rows in place and not rebuild them.
    const QList<WorkspaceListRow *> rows = page->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->titleLabel()->text(), u"Windows · Chrome"_s);
    EXPECT_EQ(revokeButton(rows[0]), nullptr);
    EXPECT_EQ(rows[0]->findChild<Pill *>(u"deviceCurrent"_s)->text(), u"This device"_s);
    for (int i = 1; i < 3; ++i) {
        ASSERT_NE(revokeButton(rows[i]), nullptr);
        EXPECT_EQ(revokeButton(rows[i])->text(), u"Revoke"_s);
        // No pill of any name, so another device cannot be marked as this one.
        EXPECT_EQ(rows[i]->findChild<Pill *>(), nullptr);
    }
    language.use("zh");
    // Setting the language does not stand for the page's update here; the test asks the page to
    // take up the new texts itself.
    page->retranslate();
    EXPECT_EQ(rows[0]->findChild<Pill *>(u"deviceCurrent"_s)->text(), u"本机"_s);
    EXPECT_EQ(rows[2]->subtitleLabel()->text(), u"最近活跃 · 3 天前"_s);
    EXPECT_EQ(revokeButton(rows[1])->text(), u"撤销"_s);
}

TEST_F(DeviceManagementTest, RevokeNoticesOnlyAfterYesAndLeavesTheListAsItWas)
{
    auto *page = open<DeviceManagementPage>(u"/devices"_s);
    ASSERT_NE(page, nullptr);
    WorkspaceListRow *iphone = page->rows().at(1);
    // The answer is the object name of the button to press, next to the notices expected from that
    // round alone. The repeated confirm shows that the row can be revoked again after a first yes.
    const struct
    {
        const char *answer;
        QStringList notices;
    } cases[] = {
        {"confirmDialogCancel", {}},
        {"confirmDialogConfirm", {u"Revoke: iPhone 16 Pro (demo)"_s}},
        {"confirmDialogConfirm", {u"Revoke: iPhone 16 Pro (demo)"_s}}, // again: nothing changed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        tap(revokeButton(iphone));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogButton(host, c.answer) != nullptr; }, 2000));
        auto *title = host->topContent()->findChild<design::StyledLabel *>(u"confirmDialogTitle"_s);
        auto *message = host->topContent()->findChild<design::StyledLabel *>(u"confirmDialogMessage"_s);
        ASSERT_TRUE(title && message);
        EXPECT_EQ(title->text(), u"Revoke this device?"_s);
        EXPECT_EQ(message->text(), u"This device will need to sign in again. Demo environment only."_s);
        tap(dialogButton(host, c.answer));
        // The dialog has to be gone before the next round, whose search for a button would
        // otherwise find the old one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return host->count() == 0; }, 2000));
        // Taking the notices also empties them: the third round expects one entry, not two.
        EXPECT_EQ(takeNotices(), c.notices);
        EXPECT_EQ(page->rows().size(), 3);
        EXPECT_NE(revokeButton(iphone), nullptr);
    }

    // Dismissed by the back action: nothing.
    tap(revokeButton(page->rows().at(2)));
    // This case is not in the table because it ends without pressing either button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->count() == 1; }, 2000));
    host->handleBack();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->count() == 0; }, 2000));
    EXPECT_TRUE(takeNotices().isEmpty());
}

// The answer may arrive when the page that asked for it is gone, and must then have no effect.
TEST_F(DeviceManagementTest, AYesAfterThePageWentShowsNothing)
{
    auto *page = open<DeviceManagementPage>(u"/devices"_s);
    ASSERT_NE(page, nullptr);
    tap(revokeButton(page->rows().at(2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogButton(host, "confirmDialogConfirm") != nullptr; }, 2000));
    // Removes the page while its dialog is still open.
    router.pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 1; }, 2000));
    // The dialog may have closed along with the page or may still be up; both are accepted, and
    // yes is pressed just in the second case.
    if (design::ThemeButton *yes = dialogButton(host, "confirmDialogConfirm"))
        tap(yes);
    EXPECT_TRUE(takeNotices().isEmpty()); // taken once the answer's turns have run
}

TEST_F(MatchingPagesTest, BothPagesShareTheTitleAndTheirCardsAreInert)
{
    const struct
    {
        const char *location;
        QStringList subtitles;
    } pages[] = {
        {"/resources", {u"Logistics · Match score 96%"_s, u"Advisory · Match score 91%"_s}},
        {"/matching", {u"Logistics · Tier-1 verified"_s, u"Advisory · Veritrace partner"_s}},
    };
    for (const auto &p : pages) {
        SCOPED_TRACE(p.location);
        // The previous round ended in Chinese, so the language is set back before the page is
        // built.
        language.use("en");
        // Opened as a plain QWidget so that one loop can serve both locations.
        QWidget *page = open<QWidget>(QString::fromLatin1(p.location));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->findChild<design::AppTopBar *>()->title(), u"Resource matching"_s);
        const QList<design::PartnerCard *> cards = page->findChildren<design::PartnerCard *>();
        ASSERT_EQ(cards.size(), 2);
        QStringList subtitles;
        for (design::PartnerCard *card : cards) {
            subtitles.append(card->subtitleLabel()->text());
            EXPECT_FALSE(card->isTappable());
            // Tapped even though it reports itself inert: the path and notice checks after the
            // loop then prove that nothing happens.
            tap(card);
        }
        EXPECT_EQ(subtitles, p.subtitles);
        EXPECT_EQ(paths().size(), 2);
        EXPECT_TRUE(takeNotices().isEmpty());
        language.use("zh");
        static_cast<navigation::Page *>(page)->retranslate();
        EXPECT_EQ(page->findChild<design::AppTopBar *>()->title(), u"资源匹配"_s);
        // The partner's name is data, so it stays the same in Chinese while the title changes.
        EXPECT_EQ(cards.at(0)->titleLabel()->text(), u"Northwind Trading"_s);
        // Back to home alone, as the next round again counts on exactly two paths.
        router.pop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 1; }, 2000));
    }
}

} // namespace
} // namespace velmora::workspace
