/*
 * Tests the shortened hash text and the way from the evidence lists to a record's detail page. The
 * record id ties these together: a tapped row puts it into the location, and the detail page reads
 * it back, shows it whole and derives the hash text from it. The length of the path stack tells
 * where a test stands: one for home, two for a list, three for a page opened from it.
 */
#include "design_system/components/content_cards.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "features/workspace/evidence/evidence_detail_page.h"
#include "features/workspace/evidence/evidence_hub_page.h"
#include "features/workspace/evidence/evidence_records.h"
#include "features/workspace/evidence/evidence_records_page.h"
#include "side_pages_fixture.h"

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

using EvidencePagesTest = SidePagesTest;

// The text is the start of the id between two fixed ends. "bundle-8821" has eleven characters, so
// "bundle-8" is kept; an empty id leaves the two ellipses side by side.
TEST(EvidenceContentHashTest, CutsTheIdToEightCharacters)
{
    const struct
    {
        QString id;
        QString hash;
    } cases[] = {
        {u"sla-v4"_s, u"0x7f3a…sla-v4…c91"_s},
        {u"bundle-a-2044"_s, u"0x7f3a…bundle-a…c91"_s},
        {u"pdf-7712"_s, u"0x7f3a…pdf-7712…c91"_s}, // exactly eight: whole
        {u"bundle-8821"_s, u"0x7f3a…bundle-8…c91"_s},
        {u""_s, u"0x7f3a……c91"_s},
        {u"1234567\U0001F600x"_s, u"0x7f3a…1234567\U0001F600…c91"_s}, // a surrogate pair is one character
    };
    // In the last row the emoji is the eighth character but takes two UTF-16 units, so nine units
    // are kept. Cutting at eight units would leave half of the pair.
    for (const auto &c : cases)
        EXPECT_EQ(evidenceContentHash(c.id), c.hash) << c.id.toStdString();
}

TEST_F(EvidencePagesTest, EveryRowOpensTheDetailOfItsOwnId)
{
    const struct
    {
        const char *list;
        // In the order of the rows, since each row is matched to its id by position.
        QStringList ids;
    } lists[] = {
        {"/evidence", {u"sla-v4"_s, u"bundle-8821"_s}},
        {"/evidence/records", {u"bundle-a-2044"_s, u"bundle-8821"_s, u"pdf-7712"_s}},
    };
    for (const auto &list : lists) {
        SCOPED_TRACE(list.list);
        QWidget *page = open<QWidget>(QString::fromLatin1(list.list));
        ASSERT_NE(page, nullptr);
        // Collected once and tapped after every return, so the list page has to stay alive beneath
        // the detail page.
        const QList<design::RecordItem *> rows = page->findChildren<design::RecordItem *>();
        ASSERT_EQ(rows.size(), list.ids.size());
        for (int i = 0; i < rows.size(); ++i) {
            const QString id = list.ids.at(i);
            SCOPED_TRACE(id.toStdString());
            tap(rows.at(i));
            ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 3; }, 2000));
            EXPECT_EQ(paths().last(), u"/evidence/detail/"_s + id);
            auto *detail = qobject_cast<EvidenceDetailPage *>(view->currentPage());
            ASSERT_NE(detail, nullptr);
            EXPECT_EQ(detail->recordIdView()->text(), id) << "the id is shown whole";
            EXPECT_EQ(detail->hashView()->text(), evidenceContentHash(id));
            // The time is the same for every record, whichever id is opened.
            EXPECT_EQ(detail->findChild<design::StyledLabel *>(u"evidenceAnchoredAt"_s)->text(), u"2026-04-22 09:41 UTC"_s);
            // The list must be on top again before the next row can be tapped.
            router.pop();
            ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 2; }, 2000));
        }
        router.pop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 1; }, 2000));
    }
}

TEST_F(EvidencePagesTest, TheHubLeadsToAllRecordsAndFollowsTheLanguage)
{
    auto *hub = open<EvidenceHubPage>(u"/evidence"_s);
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->rows().at(0)->subtitleLabel()->text(), u"Anchored 2026-04-20 · Veritrace"_s);
    language.use("zh");
    hub->retranslate();
    // The partner's name is translated along with the label, while the date keeps its form.
    EXPECT_EQ(hub->rows().at(0)->subtitleLabel()->text(), u"上链 2026-04-20 · 维证"_s);
    // The record's title stays in English after the switch.
    EXPECT_EQ(hub->rows().at(1)->titleLabel()->text(), u"Meeting minutes — bundle #8821"_s);
    EXPECT_EQ(hub->allRecordsButton()->text(), u"全部记录"_s);
    tap(hub->allRecordsButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 3; }, 2000));
    EXPECT_NE(qobject_cast<EvidenceRecordsPage *>(view->currentPage()), nullptr);
}

TEST_F(EvidencePagesTest, AnIdThatNeedsEscapingComesBackWhole)
{
    // Unescaped, the slash would split the path segment, the question mark would start a query and
    // the hash sign a fragment, and the page would get just a piece of the id.
    const QString id = u"a/b c?d#é"_s;
    // Pushed directly, because none of the lists has a row with such an id.
    async::fireAndForget(router.push(evidenceDetailLocation(id)), "test");
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<EvidenceDetailPage *>(view->currentPage()); }, 2000));
    auto *detail = qobject_cast<EvidenceDetailPage *>(view->currentPage());
    EXPECT_EQ(detail->evidenceId(), id);
    // The id has nine characters, so the hash text drops the final "é" although the page itself
    // keeps it.
    EXPECT_EQ(detail->hashView()->text(), u"0x7f3a…a/b c?d#…c91"_s);
}

} // namespace
} // namespace velmora::workspace
