/*
 * Opens the help and customer pages by route, works them with simulated clicks and key presses,
 * and checks the notices, selection, lists and layout that follow. The base fixture records each
 * non-empty message the messenger shows. takeNotices() lets queued events run, returns that record
 * and empties it, so a check sees only what happened since the previous call. The language starts
 * as English; a test that switches it calls retranslate() on the page itself before reading the
 * new texts.
 */
#include "design_system/components/content_cards.h"
#include "design_system/components/filter_button_row.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "design_system/components/theme_button.h"
#include "features/workspace/customers/customer_management_page.h"
#include "features/workspace/help/help_center_page.h"
#include "features/workspace/kit/chip_row.h"
#include "features/workspace/kit/demo_search_field.h"
#include "side_pages_fixture.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

using SearchPagesTest = SidePagesTest;

// setText() replaces whatever the field held, so repeated calls do not add up, and the Return key
// does the submitting. Unlike tap(), this runs no queued events; a later tap() or takeNotices()
// does.
void submit(design::SearchInput *field, const QString &text)
{
    field->lineEdit()->setText(text);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
}

TEST(DemoSearchNoticeLabelTest, ShowsTheTextAsTypedOrTheHintWhenBlank)
{
    // Text counts as blank when it holds nothing but white space, the ideographic space U+3000
    // included. Other text comes back untrimmed: "  abc " keeps its outer spaces.
    const struct
    {
        QString submitted;
        QString expected;
    } cases[] = {
        {u""_s, u"hint"_s},     {u"   "_s, u"hint"_s},      {u"\t \n"_s, u"hint"_s}, {u"\u3000"_s, u"hint"_s},
        {u"abc"_s, u"abc"_s},   {u"  abc "_s, u"  abc "_s}, {u"合同"_s, u"合同"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(demoSearchNoticeLabel(c.submitted, u"hint"_s), c.expected) << c.submitted.toStdString();
}

TEST_F(SearchPagesTest, BothSearchesNoticeTheTextOrTheHintInTheActiveLanguage)
{
    const struct
    {
        const char *location;
        const char *field;
        QString hintEn;
        QString hintZh;
    } pages[] = {
        {"/help", "helpSearch", u"Search guides, protocols, or FAQs…"_s, u"搜索指南、协议或常见问题…"_s},
        {"/customers", "customerSearch", u"Search customers by name or ID…"_s, u"按姓名或编号搜索客户…"_s},
    };
    for (const auto &p : pages) {
        SCOPED_TRACE(p.location);
        // The previous round ends in Chinese, so the language goes back to English before the next
        // page is built.
        language.use("en");
        QWidget *page = open<QWidget>(QString::fromLatin1(p.location));
        ASSERT_NE(page, nullptr);
        auto *field = page->findChild<design::SearchInput *>(QString::fromLatin1(p.field));
        ASSERT_NE(field, nullptr);
        submit(field, u""_s);
        submit(field, u"   "_s);
        submit(field, u"  Phoenix "_s);
        // The empty and the blank submission both fall back to the hint. The third keeps its own
        // spaces, so its trailing space and the one in " (demo)" put two before the bracket.
        EXPECT_EQ(takeNotices(), (QStringList{p.hintEn + u" (demo)"_s, p.hintEn + u" (demo)"_s, u"  Phoenix  (demo)"_s}));
        EXPECT_EQ(field->lineEdit()->text(), u"  Phoenix "_s) << "the field keeps its text";

        language.use("zh");
        // The page was opened as a plain QWidget so that one loop serves both page types; the cast
        // relies on both routes building a navigation::Page.
        static_cast<navigation::Page *>(page)->retranslate();
        EXPECT_EQ(field->lineEdit()->text(), u"  Phoenix "_s) << "a language switch keeps the text";
        EXPECT_EQ(field->lineEdit()->placeholderText(), p.hintZh);
        submit(field, u" "_s);
        EXPECT_EQ(takeNotices(), QStringList{p.hintZh + u"（演示）"_s});
        router.pop();
        // One remaining path is the home route, so the next round again opens its page directly on
        // top of it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 1; }, 2000));
    }
}

TEST_F(SearchPagesTest, HelpCategoriesStayOnOneLineThatScrollsWithTheSelectedChipFilled)
{
    auto *page = open<HelpCenterPage>(u"/help"_s);
    ASSERT_NE(page, nullptr);
    ChipRow *row = page->categoryChips();
    // QRect::right() is left + width - 1, hence the extra 1 in the gap. A chip at 0 that is 50
    // wide has right() 49, and a neighbour at 62 gives 62 - 49 - 1 = 12.
    const auto onOneLine = [row] {
        for (int i = 1; i < row->count(); ++i) {
            const QRect before = row->chipAt(i - 1)->geometry();
            const QRect chip = row->chipAt(i)->geometry();
            if (chip.top() != before.top() || chip.left() - before.right() - 1 != 12)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(onOneLine());

    // Narrower than the chips: still one line, scrolled to show a tapped chip whole.
    root.resize(260, 736);
    // The fixture gave the view its geometry by hand, so the new size is passed on the same way.
    view->setGeometry(root.rect());
    ASSERT_TRUE(velmora::testing::runQueuedTurns()); // laid out
    EXPECT_TRUE(onOneLine());
    auto *scroll = row->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // A maximum above 0 means the chips are wider than the viewport. If they all fitted, the
    // visibility check below would prove nothing about scrolling.
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
    Chip *last = row->chipAt(3);
    // Clicks 4 px from the left edge, not in the middle as tap() does, because the rest of the
    // chip can lie outside the narrow viewport.
    QTest::mouseClick(last, Qt::LeftButton, {}, QPoint(4, last->height() / 2));
    ASSERT_TRUE(velmora::testing::runQueuedTurns());
    EXPECT_EQ(page->selectedCategory(), 3);
    // visibleRegion() is clipped by the parent widgets, so it equals the chip's rectangle only
    // when the chip is scrolled fully into view.
    EXPECT_EQ(last->visibleRegion().boundingRect(), last->rect());

    // The selected chip is filled with the accent colour; the others are not.
    const auto fillOf = [](Chip *chip) {
        // Samples one pixel near the top edge; the mask drops the alpha byte, leaving plain RGB to
        // compare.
        return chip->grab().toImage().pixelColor(chip->width() / 2, 3).rgb() & 0xFFFFFF;
    };
    EXPECT_EQ(fillOf(last), 0x246BFDu);
    EXPECT_NE(fillOf(row->chipAt(0)), 0x246BFDu);
}

TEST_F(SearchPagesTest, HelpCategoriesSelectAndNotifyAgainOnASecondTap)
{
    auto *page = open<HelpCenterPage>(u"/help"_s);
    ASSERT_NE(page, nullptr);
    // The first chip starts out selected, so tapping it is already a repeat tap, like the second
    // tap on chip 2. Both must still give a notice.
    EXPECT_EQ(page->selectedCategory(), 0);
    tap(page->categoryChips()->chipAt(0));
    tap(page->categoryChips()->chipAt(2));
    tap(page->categoryChips()->chipAt(2));
    EXPECT_EQ(takeNotices(), (QStringList{u"Quick Start (demo)"_s, u"Contracts (demo)"_s, u"Contracts (demo)"_s}));
    EXPECT_EQ(page->selectedCategory(), 2);
    EXPECT_TRUE(page->categoryChips()->chipAt(2)->isSelectedChip());
    EXPECT_FALSE(page->categoryChips()->chipAt(0)->isSelectedChip());

    // The articles notice their titles; a switch of language keeps the category.
    tap(page->articleTiles().at(1));
    EXPECT_EQ(takeNotices(), QStringList{u"Exporting Veritrace evidence bundles (demo)"_s});
    language.use("zh");
    page->retranslate();
    EXPECT_EQ(page->categoryChips()->chipAt(3)->text(), u"信任与存证"_s);
    EXPECT_TRUE(page->categoryChips()->chipAt(2)->isSelectedChip());
    tap(page->categoryChips()->chipAt(3));
    tap(page->articleTiles().at(2));
    // The article's title has a bracketed part of its own; only the last bracket is the demo
    // suffix.
    EXPECT_EQ(takeNotices(), (QStringList{u"信任与存证（演示）"_s, u"配置企业 SSO（占位）（演示）"_s}));
}

TEST_F(SearchPagesTest, CustomerFiltersShowTheirCustomersAndNotifyAgainOnASecondTap)
{
    const QString global = u"Global Logistics Solutions Ltd."_s;
    const QString techNodes = u"TechNodes Retail"_s;
    // The steps run in order on one page, so each starts from the filter the previous one left.
    // The number serves both as the button's position and as the value of the CustomerFilter.
    const struct
    {
        int filter;
        QStringList names;
        QString notice;
    } cases[] = {
        {1, {global}, u"Negotiation (demo)"_s}, {1, {global}, u"Negotiation (demo)"_s},
        {2, {techNodes}, u"Signed (demo)"_s},   {0, {global, techNodes}, u"All (demo)"_s},
    };
    auto *page = open<CustomerManagementPage>(u"/customers"_s);
    ASSERT_NE(page, nullptr);
    auto names = [page] {
        QStringList list;
        for (design::PartnerCard *card : page->cards())
            list.append(card->titleLabel()->text());
        return list;
    };
    EXPECT_EQ(page->filter(), CustomerFilter::all);
    EXPECT_EQ(names(), (QStringList{global, techNodes}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        tap(page->filterRow()->buttonAt(c.filter));
        EXPECT_EQ(int(page->filter()), c.filter);
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(takeNotices(), QStringList{c.notice});
    }

    // A search filters nothing; a card notices its name; the language keeps filter and text.
    submit(page->searchField(), u"Tech"_s);
    // The last step above left the filter at "all". If the search did filter, "Tech" would leave
    // only TechNodes Retail.
    EXPECT_EQ(names(), (QStringList{global, techNodes}));
    tap(page->cards().at(1));
    EXPECT_EQ(takeNotices(), (QStringList{u"Tech (demo)"_s, techNodes + u" (demo)"_s}));
    tap(page->filterRow()->buttonAt(2));
    takeNotices();
    language.use("zh");
    page->retranslate();
    ASSERT_TRUE(velmora::testing::runQueuedTurns());
    EXPECT_EQ(page->filter(), CustomerFilter::signed_);
    EXPECT_EQ(page->filterRow()->buttonAt(2)->text(), u"已签约"_s);
    EXPECT_EQ(page->searchField()->lineEdit()->text(), u"Tech"_s);
    // The list still follows the filter chosen before the language switch, so one customer
    // remains.
    EXPECT_EQ(names(), QStringList{techNodes});
}

} // namespace
} // namespace velmora::workspace
