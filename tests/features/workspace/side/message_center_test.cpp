/*
 * Tests the message center: which cards each tab lists, where a tap on a card leads, and what
 * survives a language switch. The tests change tabs by tapping the tab row and then read the
 * page's current cards. A card either pushes another page over the message center or shows a
 * notice and leaves the path stack alone. The selected tab has to outlast both a visit to another
 * page and a retranslation.
 */
#include "design_system/components/styled_label.h"
#include "design_system/components/underline_tab_row.h"
#include "features/workspace/kit/pill.h"
#include "features/workspace/messages/message_card.h"
#include "features/workspace/messages/message_center_page.h"
#include "side_pages_fixture.h"

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

using MessageCenterTest = SidePagesTest;

// Gives the titles as the labels show them, in the order of the page's cards, so a comparison
// covers text, number and order at once. Each card must have a label named "title".
QStringList cardTitles(const MessageCenterPage *page)
{
    QStringList titles;
    for (const MessageCard *card : page->cards())
        titles.append(card->findChild<design::StyledLabel *>(u"title"_s)->text());
    return titles;
}

// Goes through the tab widget and not a setter on the page, so the link between the two is tested
// as well.
void selectTab(MessageCenterPage *page, int tab)
{
    tap(page->tabRow()->tabAt(tab));
}

TEST_F(MessageCenterTest, EachTabListsItsCardsUnderTheFixedCount)
{
    const QString phoenix = u"Negotiation update: Project Phoenix"_s;
    const QString signature = u"Contract signature required"_s;
    const QString maintenance = u"System maintenance window"_s;
    // Tab 0 comes last because the page opens on it: tapped after tab 3, it is a real change that
    // has to bring all three cards back.
    const struct
    {
        int tab;
        QStringList titles;
    } tabs[] = {
        {1, {phoenix}},
        {2, {signature}},
        {3, {maintenance}},
        {0, {phoenix, signature, maintenance}},
    };
    auto *page = open<MessageCenterPage>(u"/messages"_s);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->selectedTab(), 0);
    // The row for tab 0 is the last one in the table, hence the index 3.
    EXPECT_EQ(cardTitles(page), tabs[3].titles);
    for (const auto &c : tabs) {
        SCOPED_TRACE(c.tab);
        selectTab(page, c.tab);
        EXPECT_EQ(page->selectedTab(), c.tab);
        EXPECT_TRUE(page->tabRow()->isTabSelected(c.tab));
        EXPECT_EQ(cardTitles(page), c.titles);
        // The count is a fixed text: it reads the same over one card as over three.
        EXPECT_EQ(page->findChild<Pill *>(u"messageCenterCount"_s)->text(), u"(060)"_s);
    }
    // The unread marks are fixed and a tap does not clear them.
    const QList<MessageCard *> cards = page->cards();
    EXPECT_TRUE(cards[0]->showsUnreadDot());
    EXPECT_TRUE(cards[1]->showsUnreadDot());
    EXPECT_FALSE(cards[2]->showsUnreadDot());
}

TEST_F(MessageCenterTest, CardsOpenTheirPagesAndTheSameTabIsThereOnReturn)
{
    const struct
    {
        int tab;
        const char *location; // null: a notice only
    } cases[] = {{1, "/negotiations"}, {2, "/contracts"}, {0, "/negotiations"}};
    auto *page = open<MessageCenterPage>(u"/messages"_s);
    ASSERT_NE(page, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tab);
        selectTab(page, c.tab);
        // On tab 0 the first card is the negotiation update again, so it leads to the same
        // location as tab 1.
        tap(page->cards().first());
        ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 3; }, 2000));
        EXPECT_EQ(paths(), (QStringList{u"/"_s, u"/messages"_s, QString::fromLatin1(c.location)}));
        router.pop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 2; }, 2000));
        // The very same page object must come back, not a new one opened on its default tab.
        EXPECT_EQ(view->currentPage(), page);
        EXPECT_EQ(page->selectedTab(), c.tab);
    }
    EXPECT_TRUE(takeNotices().isEmpty());

    // The maintenance card and the bell lead nowhere: they leave two notices, in the order of the
    // taps, and the stack stays at two paths.
    selectTab(page, 3);
    tap(page->cards().first());
    tap(page->findChild<QWidget *>(u"messageCenterBell"_s));
    EXPECT_EQ(takeNotices(), (QStringList{u"System maintenance window (demo)"_s, u"This capability is coming soon (demo)."_s}));
    EXPECT_EQ(paths().size(), 2);
}

TEST_F(MessageCenterTest, ALanguageSwitchKeepsTheTabAndRelabelsEverything)
{
    auto *page = open<MessageCenterPage>(u"/messages"_s);
    ASSERT_NE(page, nullptr);
    // A tab other than the one the page opens on, so a switch that reset the selection would be
    // noticed.
    selectTab(page, 2);
    language.use("zh");
    page->retranslate();
    // Lets work queued by the switch run before the cards are read; they are fetched anew
    // afterwards, not kept from before.
    ASSERT_TRUE(velmora::testing::runQueuedTurns());
    EXPECT_EQ(page->selectedTab(), 2);
    EXPECT_TRUE(page->tabRow()->isTabSelected(2));
    EXPECT_EQ(cardTitles(page), QStringList{u"需要签署合同"_s});
    tap(page->findChild<QWidget *>(u"messageCenterBell"_s));
    EXPECT_EQ(takeNotices(), QStringList{u"该能力即将开放（演示）"_s});
    // Changing tabs after the switch must bring up a card in the new language too, as must the
    // notice it shows.
    selectTab(page, 3);
    tap(page->cards().first());
    EXPECT_EQ(takeNotices(), QStringList{u"系统维护窗口（演示）"_s});
}

} // namespace
} // namespace velmora::workspace
