/*
 * Shows the contract pages one at a time, without a router, and checks what they display and which
 * notices their buttons raise. Most tests are tables: a row names a page, a control or label in
 * it, and the Chinese and English texts expected. The base fixture supplies the container, the
 * shown page, the list of notices and the modal host that the tests read. The language is set
 * before a page is built, and where notices are counted the list is cleared once the page is up.
 * Dialog answers, the clipboard, the archive's statistics layout and optional screenshots have
 * tests of their own.
 */
#include "core/navigation/page.h"
#include "design_system/components/contract_card.h"
#include "design_system/components/filter_button_row.h"
#include "design_system/components/labeled_field.h"
#include "design_system/components/section_headers.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "features/workspace/contracts/archive_stat_row.h"
#include "features/workspace/contracts/contract_archive_page.h"
#include "features/workspace/contracts/contract_center_page.h"
#include "features/workspace/contracts/contract_edit_step1_page.h"
#include "features/workspace/contracts/contract_edit_step2_page.h"
#include "features/workspace/contracts/contract_generation_pages.h"
#include "features/workspace/contracts/contract_sign_pages.h"
#include "features/workspace/contracts/contract_verify_pages.h"
#include "features/workspace/kit/hairline_divider.h"
#include "features/workspace/finance/finance_page_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

#include <functional>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

using PageMaker = std::function<std::unique_ptr<QWidget>(state::ProviderContainer &)>;

// Lets a table row name a page type without building the page. The container comes in at the call,
// so each call yields a new page in the language set at that moment.
template<typename P>
PageMaker maker()
{
    // `make_unique<P>` converts to a `unique_ptr<QWidget>`, which gives all page types the one
    // signature the tables need.
    return [](state::ProviderContainer &container) { return std::make_unique<P>(container); };
}

class ContractPagesTest : public FinancePageFixture
{
protected:
    // Object names of the cards not hidden within the page.
    QStringList visibleCards() const
    {
        QStringList names;
        // `isVisibleTo` asks whether a card would show if the page did, so the answer does not
        // depend on the window itself being on screen.
        for (auto *card : page->findChildren<design::ContractCard *>())
            if (card->isVisibleTo(page.get()))
                names.append(card->objectName());
        // Sorted so that the comparison depends on the names alone and not on the order in which
        // the children are found; the expected lists are alphabetical for the same reason.
        names.sort();
        return names;
    }

    // The page now shown must hold a styled label of that name, as the text is read straight from
    // the lookup.
    QString labelText(const QString &name) const { return find<design::StyledLabel>(name)->text(); }
};

TEST_F(ContractPagesTest, TheCentreFilterTable)
{
    // A row gives the filter to tap, the cards left visible, whether the expired text shows, and
    // the notice in each language. The filter's integer value doubles as the index of its button,
    // so the enum and the button row must keep the same order.
    const struct
    {
        ContractListFilter filter;
        QStringList cards;
        bool expiredText;
        const char *zhNotice;
        const char *enNotice;
    } cases[] = {
        {ContractListFilter::all, {u"contractCardA"_s, u"contractCardB"_s}, false, "全部（演示）", "All (demo)"},
        {ContractListFilter::pending, {u"contractCardA"_s}, false, "待处理（演示）", "Pending (demo)"},
        {ContractListFilter::completed, {u"contractCardB"_s}, false, "已完成（演示）", "Completed (demo)"},
        {ContractListFilter::expired, {}, true, "已过期（演示）", "Expired (demo)"},
    };
    for (const char *language : {"zh", "en"}) {
        useLanguage(language);
        // A new centre for each language, which is why the filter is back at all before the first
        // tap.
        auto *centre = show(std::make_unique<ContractCenterPage>(container));
        EXPECT_EQ(centre->filter(), ContractListFilter::all);
        for (const auto &c : cases) {
            const std::string label = std::string(language) + " " + c.enNotice;
            // A tap on the selected label notifies too (all, at first).
            find<design::FilterOutlineButtonRow>(u"contractFilters"_s)->buttonAt(int(c.filter))->click();
            // The tap's effects are read only after settling; the notice is then the last one in a
            // list that grows from row to row.
            settle();
            EXPECT_EQ(centre->filter(), c.filter) << label;
            EXPECT_EQ(visibleCards(), c.cards) << label;
            EXPECT_EQ(notices.last(), QString::fromUtf8(language == std::string("zh") ? c.zhNotice : c.enNotice)) << label;
            // The label may be missing or merely hidden while another filter is chosen. Both count
            // as not shown, so the lookup may return null and the text is compared only when a
            // label exists.
            auto *expired = page->findChild<design::StyledLabel *>(u"contractExpired"_s);
            EXPECT_EQ(expired != nullptr && expired->isVisibleTo(page.get()), c.expiredText) << label;
            if (expired) {
                EXPECT_EQ(expired->text(), language == std::string("zh") ? u"已过期"_s : u"Expired"_s);
            }
        }
        // Card B never has an action; card A's leads on.
        centre->findChild<design::FilterOutlineButtonRow *>()->buttonAt(0)->click();
        // The table ended on the expired filter; the tap on button 0 returns to all before the two
        // cards' action buttons are looked at.
        settle();
        EXPECT_EQ(find<design::ContractCard>(u"contractCardB"_s)->actionButton(), nullptr);
        EXPECT_NE(find<design::ContractCard>(u"contractCardA"_s)->actionButton(), nullptr);
    }
    // The mapping from filter to cards is also checked directly, without a page: expired gives
    // neither card.
    EXPECT_EQ(contractCentreCards(ContractListFilter::expired), (ContractCentreCards{false, false}));
}

TEST_F(ContractPagesTest, DemoNoticesInBothLanguages)
{
    // Each row is a page, one button in it and the single notice its click must raise. The last
    // row has to remain one that shows the archive page, because the check after the loops counts
    // the entries of whatever page is still shown.
    const struct
    {
        PageMaker make;
        const char *control;
        const char *zh;
        const char *en;
    } cases[] = {
        {maker<ContractEditStep1Page>(), "editSave", "已保存更改（演示）", "Changes saved (demo)"},
        {maker<ContractEditStep1Page>(), "editAddMilestone", "添加里程碑（演示）", "Add milestone (demo)"},
        {maker<ContractEditStep1Page>(), "editReviewRisks", "审阅重大风险（演示）", "Review critical risks (demo)"},
        {maker<ContractEditStep1Page>(), "editSuggestAlternative", "建议替代方案（演示）", "Suggest alternative (demo)"},
        {maker<ContractEditStep2Page>(), "clauseHistory", "最近动态（演示）", "RECENT ACTIVITY (demo)"},
        {maker<ContractEditStep2Page>(), "clauseRename", "重命名（演示）", "Rename (demo)"},
        {maker<ContractEditStep2Page>(), "clausePencil:0", "打开（演示）", "Open (demo)"},
        {maker<ContractEditStep2Page>(), "clausePencil:2", "打开（演示）", "Open (demo)"},
        {maker<ContractEditStep2Page>(), "clauseSave", "保存条款（演示）", "Save clause (demo)"},
        {maker<ContractEditStep2Page>(), "clauseSaveDraft", "保存草稿（演示）", "Save draft (demo)"},
        {maker<ContractVerifyPendingPage>(), "verifyPreview", "文档预览（演示）", "Document preview (demo)"},
        {maker<ContractVerifyResultPage>(), "verifyDownload", "下载校验证书（演示）", "Download verification certificate (demo)"},
        {maker<ContractVerifyResultPage>(), "verifyShare", "分享校验链接（演示）", "Share verification link (demo)"},
        {maker<ContractSignedSuccessPage>(), "signedDownload", "下载证书（演示）", "Download certificate (demo)"},
        {maker<ContractSignedSuccessPage>(), "signedViewOriginal", "查看原文（演示）", "View original (demo)"},
        {maker<ContractArchivePage>(), "archiveFilter", "筛选（演示）", "Filter (demo)"},
        {maker<ContractArchivePage>(), "archiveSearch", "搜索（演示）", "Search (demo)"},
        {maker<ContractArchivePage>(), "archiveView:0", "服务等级协议 v4.2（演示）", "Service Level Agreement v4.2 (demo)"},
        {maker<ContractArchivePage>(), "archiveView:1", "资产采购框架（演示）", "Asset procurement framework (demo)"},
        {maker<ContractArchivePage>(), "archiveView:2", "数字资产合规（020-ARC）（演示）", "Digital asset compliance (020-ARC) (demo)"},
        {maker<ContractArchivePage>(), "archiveLoadMore", "加载更多归档文件（演示）", "Load more archive files (demo)"},
    };
    for (const char *language : {"zh", "en"}) {
        useLanguage(language);
        for (const auto &c : cases) {
            // A fresh page for every row, so no click inherits state from the row before.
            show(c.make(container));
            // Cleared after the page is shown and before the click, so the count below covers the
            // click alone.
            notices.clear();
            find<QAbstractButton>(QString::fromLatin1(c.control))->click();
            settle();
            // Fatal, since reading the last notice of an empty list is not allowed; it also
            // catches a click that notifies twice.
            ASSERT_EQ(notices.size(), 1) << language << " " << c.control;
            // Wrapping one side in `std::string` compares characters; two bare C strings would
            // compare addresses.
            EXPECT_EQ(notices.last(), QString::fromUtf8(language == std::string("zh") ? c.zh : c.en))
                << language << " " << c.control;
        }
    }
    // Loading more keeps the three entries.
    EXPECT_EQ(page->findChildren<QWidget *>(QRegularExpression(u"^archiveItem:"_s)).size(), 3);
}

// Takes each dialog through three answers on one page: cancel, confirm, and a confirm that arrives
// after the page was closed. No language is set here, so the Chinese texts rely on the one the
// fixture starts with.
TEST_F(ContractPagesTest, BothDialogsConfirmCancelAndForgetAClosedPage)
{
    const struct
    {
        PageMaker make;
        const char *control;
        const char *title;
        const char *notice;
    } dialogs[] = {{maker<ContractEditStep2Page>(), "clauseDiscard", "放弃本条条款的编辑？", "放弃（演示）"},
                   {maker<ContractSignPage>(), "signClear", "清除签名区？", "清除（演示）"}};
    for (const auto &dialog : dialogs) {
        const QString control = QString::fromLatin1(dialog.control);
        show(dialog.make(container));
        notices.clear();
        // Cancel comes first and the list is not cleared in between, so the count after both
        // answers shows that only the confirm notified: none, then one.
        for (const char *answer : {"confirmDialogCancel", "confirmDialogConfirm"}) {
            find<QAbstractButton>(control)->click();
            auto *title = inModal<design::StyledLabel>(u"confirmDialogTitle"_s);
            ASSERT_NE(title, nullptr) << dialog.control;
            EXPECT_EQ(title->text(), QString::fromUtf8(dialog.title));
            host->topContent()->findChild<QAbstractButton *>(QString::fromLatin1(answer))->click();
            // The next round clicks the control again and looks for a dialog, so the old one has
            // to be gone or its title and buttons could be found instead.
            ASSERT_TRUE(waitForModalsClosed());
            settle();
        }
        ASSERT_EQ(notices.size(), 1) << dialog.control; // the cancel showed nothing
        EXPECT_EQ(notices.last(), QString::fromUtf8(dialog.notice));

        // The page no longer shown when the answer comes: nothing.
        find<QAbstractButton>(control)->click();
        auto *confirm = inModal<QAbstractButton>(u"confirmDialogConfirm"_s);
        ASSERT_NE(confirm, nullptr);
        // Closed while the dialog is still open, so the answer reaches a page that has ended. The
        // page is held as a plain widget, and the cast holds because both rows make navigation
        // pages.
        static_cast<navigation::Page *>(page.get())->closePage();
        confirm->click();
        ASSERT_TRUE(waitForModalsClosed());
        settle();
        // Still the one notice from the earlier confirm; the late answer added none.
        EXPECT_EQ(notices.size(), 1) << dialog.control;
    }
}

TEST_F(ContractPagesTest, TheCopyIconPutsTheWholeHashOnTheClipboard)
{
    for (const char *language : {"zh", "en"}) {
        useLanguage(language);
        // Emptied for each language, so a hash copied in the first round cannot make the second
        // one pass.
        QGuiApplication::clipboard()->clear();
        show(std::make_unique<ContractVerifyResultPage>(container));
        notices.clear();
        find<QAbstractButton>(u"verifyCopy"_s)->click();
        settle();
        const QString copied = QGuiApplication::clipboard()->text();
        // 66 characters are the prefix 0x and 64 hex digits, the same shape the pattern below
        // demands in lower case. The comparison with the page's constant rules out a shortened
        // copy.
        EXPECT_EQ(copied.size(), 66);
        EXPECT_EQ(copied, ContractVerifyResultPage::kHash);
        EXPECT_TRUE(QRegularExpression(u"^0x[0-9a-f]{64}$"_s).match(copied).hasMatch());
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.last(), language == std::string("zh") ? u"已复制"_s : u"Copied"_s);
    }
}

TEST_F(ContractPagesTest, TheArchiveStatisticsStandSideBySideFrom560Pixels)
{
    // The page's own row is the one built the same way; here it is measured alone.
    auto *archive = show(std::make_unique<ContractArchivePage>(container));
    EXPECT_FALSE(archive->statRow()->isSideBySide()); // a phone-wide page: stacked
    // Plain widgets stand in for the cards, named by index so that they can be found again under
    // the row, and given a minimum height so that a stacked layout has something to space out.
    QList<QWidget *> statCards;
    for (int i = 0; i < 3; ++i) {
        statCards.append(new QWidget);
        statCards.last()->setObjectName(u"archiveStat:%1"_s.arg(i));
        statCards.last()->setMinimumHeight(60);
    }
    // The row takes the cards in as its children, which the lookups below depend on, and deletes
    // them with itself; the holder in turn frees the row at the end of the test.
    auto holder = std::make_unique<ArchiveStatRow>(statCards);
    ArchiveStatRow *row = holder.get();
    row->show();
    // 560 and 559 pin the threshold to the pixel. The expected layout alternates from row to row,
    // so after the first one every resize has to switch it, in both directions.
    const struct
    {
        int width;
        bool sideBySide;
    } cases[] = {{560, true}, {559, false}, {800, true}, {320, false}};
    for (const auto &c : cases) {
        row->resize(c.width, 400);
        // The new width reaches the cards' geometry through the event loop, so nothing is measured
        // before it has run.
        settle();
        EXPECT_EQ(row->isSideBySide(), c.sideBySide) << c.width;
        QList<QRect> cards;
        for (int i = 0; i < 3; ++i)
            cards.append(row->findChild<QWidget *>(u"archiveStat:%1"_s.arg(i))->geometry());
        if (c.sideBySide) {
            EXPECT_EQ(cards[0].y(), cards[2].y()) << c.width;
            // One pixel of slack, because the widths need not divide evenly: 560 less two gaps of
            // 12 leaves 536, and a third of that is 178.67.
            EXPECT_LE(std::abs(cards[0].width() - cards[2].width()), 1) << c.width;
            // `right()` is the last pixel inside a rectangle, not the edge after it. A card at x 0
            // that is 179 wide has a right of 178; with the next card at 191, 191 - 178 - 1 gives
            // the gap of 12.
            EXPECT_EQ(cards[1].x() - cards[0].right() - 1, 12) << c.width;
        } else {
            EXPECT_EQ(cards[0].x(), cards[2].x()) << c.width;
            // The same sum downwards, as `bottom()` is also the last row inside the card.
            EXPECT_EQ(cards[1].y() - cards[0].bottom() - 1, 12) << c.width;
            // Stacked cards fill the row, with no margin at the sides.
            EXPECT_EQ(cards[0].width(), c.width) << c.width;
        }
    }
}

TEST_F(ContractPagesTest, LabelsAreUpperCasedInLatinOnly)
{
    // A row is a page, the object name of one label, and its text in both languages. The English
    // texts are expected in capitals; the Chinese ones have no case to change.
    const struct
    {
        PageMaker make;
        const char *name;
        const char *zh;
        const char *en;
    } cases[] = {
        {maker<ContractEditStep2Page>(), "clauseSection:0", "第 1.0 节", "SECTION 1.0"},
        {maker<ContractEditStep2Page>(), "clauseSection:1", "第 2.3 节", "SECTION 2.3"},
        {maker<ContractEditStep2Page>(), "clauseSection:2", "第 3.1 节", "SECTION 3.1"},
        {maker<ContractSignedSuccessPage>(), "detailLabel:0", "项目标识", "PROJECT IDENTITY"},
        {maker<ContractSignedSuccessPage>(), "detailLabel:1", "维证交易号", "VERITRACE TRANSACTION ID"},
        {maker<ContractSignedSuccessPage>(), "detailLabel:2", "签署日期", "SIGNED DATE"},
        {maker<ContractSignedSuccessPage>(), "detailLabel:3", "状态", "STATUS"},
        {maker<ContractArchivePage>(), "archiveStatus:0", "历史", "HISTORICAL"},
        {maker<ContractArchivePage>(), "archiveStatus:1", "已完成", "COMPLETED"},
        {maker<ContractArchivePage>(), "archiveStatus:2", "已过期", "EXPIRED"},
        {maker<ContractArchivePage>(), "archiveMetaLabel:0:0", "完成日期", "DATE COMPLETED"},
        {maker<ContractArchivePage>(), "archiveMetaLabel:1:1", "签约方", "PARTIES INVOLVED"},
        {maker<ContractArchivePage>(), "archiveMetaLabel:2:2", "合同哈希", "CONTRACT HASH"},
    };
    for (const auto &c : cases) {
        // Set again for each row, because the previous row left the language at English.
        useLanguage("zh");
        auto *shown = show(c.make(container));
        EXPECT_EQ(labelText(QString::fromLatin1(c.name)), QString::fromUtf8(c.zh)) << c.name;
        // A change of language sets them again in place.
        useLanguage("en");
        // The language changes under a page that is already built, and `retranslate()` is called
        // directly to refresh it. The label is then looked up on that same page, so a text fixed
        // at construction would still read Chinese and fail.
        static_cast<navigation::Page *>(shown)->retranslate();
        EXPECT_EQ(labelText(QString::fromLatin1(c.name)), QString::fromUtf8(c.en)) << c.name;
    }
}

TEST_F(ContractPagesTest, TheEditAttestationFooterStandsUnderAGreyRule)
{
    show(std::make_unique<ContractEditStep1Page>(container));
    auto *footer = find(u"editAttestationFooter"_s);
    ASSERT_NE(footer, nullptr);
    // Limited to direct children, so that a divider nested deeper in the footer is not taken for
    // its top rule.
    auto *rule = footer->findChild<HairlineDivider *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(rule, nullptr);
    // Geometry is relative to the parent, so 0 is the footer's own upper edge.
    EXPECT_EQ(rule->geometry().top(), 0);
    // The hash label may sit inside inner widgets, so its corner is mapped into the footer's
    // coordinates before the two are compared. `mapTo` requires the footer to be an ancestor of
    // the label.
    EXPECT_LE(rule->geometry().bottom(), find(u"editFooterHash"_s)->mapTo(footer, QPoint(0, 0)).y());
}

TEST_F(ContractPagesTest, GenerationKeepsItsChoiceQuietlyAndTheReviewIsFixed)
{
    auto *step1 = show(std::make_unique<ContractGenerationStep1Page>(container));
    EXPECT_EQ(step1->selectedTemplate(), 0);
    // Tile 1 is tapped twice to show that tapping the selected tile keeps it selected instead of
    // clearing it; the last tap moves the choice back to 0. None of the three may raise a notice.
    for (int tap : {1, 1, 0}) {
        find<QAbstractButton>(u"templateTile:%1"_s.arg(tap))->click();
        EXPECT_EQ(step1->selectedTemplate(), tap);
    }
    EXPECT_TRUE(notices.isEmpty());

    // The two sections under their headers, the parties' fields each under its label.
    QStringList headers;
    for (const auto *header : step1->findChildren<design::SectionHeader *>())
        headers.append(header->label()->text());
    // Exactly these two headers in this order; an extra section header anywhere on the page fails
    // the comparison.
    EXPECT_EQ(headers, (QStringList{u"模板"_s, u"签约方"_s}));
    for (const auto &[name, caption] : {std::pair{u"partyA"_s, u"甲方"_s}, std::pair{u"partyB"_s, u"乙方"_s}}) {
        auto *field = find(name);
        // The caption belongs to the field only if the labelled wrapper is its immediate parent. A
        // missing field also ends as null here, so one assertion covers both cases.
        auto *labelled = field ? qobject_cast<design::LabeledField *>(field->parentWidget()) : nullptr;
        ASSERT_NE(labelled, nullptr) << name.toStdString();
        EXPECT_EQ(labelled->caption()->text(), caption);
    }
    show(std::make_unique<ContractGenerationStep2Page>(container));
    // The argument true selects the Chinese text, matching the language the page is shown in; the
    // ending checked next is Chinese as well.
    EXPECT_EQ(labelText(u"reviewText"_s), ContractGenerationStep2Page::reviewText(true));
    EXPECT_TRUE(labelText(u"reviewText"_s).endsWith(u"…（静态占位正文）"_s));
}

} // namespace
} // namespace velmora::workspace

namespace velmora::workspace {
namespace {

// With VELMORA_SCREENSHOT_DIR set, saves the centre, the generation and edit steps, the clause editor and the
// signing page in both languages.
TEST_F(ContractPagesTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    // Unset and set to nothing both skip the test.
    if (dir.isEmpty())
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    // The whole root is grabbed, not just the page, so its fill is what the picture has wherever
    // the page paints nothing.
    root.setAutoFillBackground(true);
    QPalette palette = root.palette();
    palette.setColor(QPalette::Window, QColor(0xFFF7F8FA));
    root.setPalette(palette);
    const struct
    {
        PageMaker make;
        const char *name;
    } shots[] = {{maker<ContractCenterPage>(), "contracts-centre"},
                 {maker<ContractGenerationStep1Page>(), "contracts-generate"},
                 {maker<ContractEditStep1Page>(), "contracts-edit"},
                 {maker<ContractEditStep2Page>(), "contracts-clause-editor"},
                 {maker<ContractSignPage>(), "contracts-signing"}};
    // Five pages in two languages make ten files, named by page and language, such as
    // contracts-edit-zh.png.
    for (const char *language : {"zh", "en"}) {
        useLanguage(language);
        for (const auto &shot : shots) {
            show(shot.make(container));
            // Runs the event loop for a moment so that pending layout and painting are done before
            // the grab.
            QTest::qWait(50);
            // `save` returns false when it cannot write, and it does not create directories, so
            // the target directory must already exist; the first failure ends the test.
            ASSERT_TRUE(root.grab().save(u"%1/%2-%3.png"_s.arg(dir, QString::fromLatin1(shot.name), QString::fromLatin1(language))));
        }
    }
}

} // namespace
} // namespace velmora::workspace
