/*
 * Tests the identity form and the support form, neither of which requires its text fields to be
 * filled. Submitting the identity form clears the stack down to home without a notice, while the
 * support form stays open, shows a notice and keeps what was typed. Both also have to keep the
 * user's input when the language changes and their labels are replaced.
 */
#include "design_system/components/app_buttons.h"
#include "design_system/components/labeled_field.h"
#include "design_system/components/styled_label.h"
#include "features/workspace/identity/identity_kind_chip.h"
#include "features/workspace/identity/identity_page.h"
#include "features/workspace/support/online_support_page.h"
#include "side_pages_fixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

using FormPagesTest = SidePagesTest;

TEST_F(FormPagesTest, IdentitySubmitLeavesOnlyTheHomeDashboard)
{
    // The empty name goes first to show that the form lets it through just like a filled one.
    for (const QString &name : {u""_s, u"Ada Lovelace"_s}) {
        SCOPED_TRACE(name.toStdString());
        auto *page = open<IdentityPage>(u"/identity"_s);
        ASSERT_NE(page, nullptr);
        page->nameField()->setText(name);
        tap(page->submitButton());
        // The whole stack is compared, not its length, so ending on some other single page would
        // fail. The page is not used after this point, and the next round opens its own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return paths() == QStringList{u"/"_s}; }, 2000));
        EXPECT_FALSE(router.canPop()) << "going back cannot return to the form";
        EXPECT_TRUE(takeNotices().isEmpty());
    }
}

TEST_F(FormPagesTest, IdentityKindChipsSelectTheirKindAndKeepItAcrossALanguageSwitch)
{
    auto *page = open<IdentityPage>(u"/identity"_s);
    ASSERT_NE(page, nullptr);
    // Reads both chips anew on each call, so a check fails when both or neither are selected, not
    // just when the wrong one is.
    auto selected = [page] { return QList<bool>{page->kindChip(0)->isSelectedKind(), page->kindChip(1)->isSelectedKind()}; };
    EXPECT_EQ(page->accountKind(), 0);
    EXPECT_EQ(selected(), (QList<bool>{true, false}));
    // The chips work as a choice of one: tapping the selected chip must not switch it off.
    tap(page->kindChip(0));
    EXPECT_EQ(selected(), (QList<bool>{true, false})) << "a second tap keeps it";
    tap(page->kindChip(1));
    EXPECT_EQ(page->accountKind(), 1);
    EXPECT_EQ(selected(), (QList<bool>{false, true}));

    // Typed before the switch, so the check below can tell the user's text from the labels that
    // are translated around it.
    page->nameField()->setText(u"王小明"_s);
    language.use("zh");
    page->retranslate();
    EXPECT_EQ(page->accountKind(), 1);
    EXPECT_EQ(page->kindChip(1)->text(), u"企业"_s);
    EXPECT_EQ(page->submitButton()->text(), u"提交审核"_s);
    EXPECT_EQ(page->nameField()->text(), u"王小明"_s);
    EXPECT_EQ(page->findChild<design::LabeledField *>(u"identityName"_s)->caption()->text(), u"法定姓名"_s);
}

TEST_F(FormPagesTest, SupportSubmitNoticesAndKeepsBothFields)
{
    auto *page = open<OnlineSupportPage>(u"/support"_s);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->submitButton()->isEnabled());
    tap(page->submitButton());
    EXPECT_EQ(takeNotices(), QStringList{u"Submitted (placeholder)."_s}) << "empty fields submit too";

    page->subjectField()->setText(u"Invoice export"_s);
    // The line break is there to show that the text comes back unchanged from a field of several
    // lines.
    page->descriptionField()->setPlainText(u"The export stops\nat page two."_s);
    tap(page->submitButton());
    EXPECT_EQ(takeNotices(), QStringList{u"Submitted (placeholder)."_s});
    language.use("zh");
    page->retranslate();
    // Submitted again after the switch, because the notice text has to be picked at the time of
    // the tap, in the current language.
    tap(page->submitButton());
    EXPECT_EQ(takeNotices(), QStringList{u"已提交（静态占位）"_s});
    EXPECT_EQ(page->subjectField()->text(), u"Invoice export"_s);
    EXPECT_EQ(page->descriptionField()->toPlainText(), u"The export stops\nat page two."_s);
    EXPECT_EQ(page->submitButton()->text(), u"提交工单"_s);
}

} // namespace
} // namespace velmora::workspace
