// The negotiation list and the session summary: where their controls lead, the id in the locations
// they build, and the summary's move home.

#include "negotiation_pages_fixture.h"

#include "core/navigation/page.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "features/workspace/negotiations/negotiation_locations.h"
#include "features/workspace/negotiations/negotiation_summary_page.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

// Checks the negotiation locations as plain strings, then by opening them in the router's pages.
// The ids hold a slash, a question mark, a hash, a percent sign, a space and Chinese characters,
// which must be percent-encoded as UTF-8 to stay within one path segment. The later tests share
// the fixture's router, view, language and notices: they open a location, find controls on the
// current page by object name, and compare the stack's paths or the shown texts. Tests that
// navigate in a loop end each round with the home page alone on the stack, so the next starts from
// the same place.
TEST(NegotiationLocationsTest, TheIdIsOnePathSegment)
{
    const struct
    {
        QString id;
        QString room;
    } cases[] = {
        {u"demo-1"_s, u"/negotiations/demo-1/room"_s},
        {u"a/b"_s, u"/negotiations/a%2Fb/room"_s},
        {u"x?tab=1#top"_s, u"/negotiations/x%3Ftab%3D1%23top/room"_s},
        {u"50%"_s, u"/negotiations/50%25/room"_s},
        {u"协商 1"_s, u"/negotiations/%E5%8D%8F%E5%95%86%201/room"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(negotiationRoomLocation(c.id), c.room) << c.id.toStdString();
        // Dropping the four letters of "room" leaves "/negotiations/demo-1/", so the summary must
        // encode the id just as the room does.
        EXPECT_EQ(negotiationSummaryLocation(c.id), c.room.chopped(4) + u"summary"_s) << c.id.toStdString();
    }
}

TEST_F(NegotiationPagesTest, AnIdWithSeparatorsStillOpensItsOwnSummary)
{
    // The id "%2F" already looks like an escape: it has to travel as "%252F" and be decoded once,
    // since a second decoding would turn it into a slash.
    for (const QString &id : {u"../../settings"_s, u"a/b?c=d#e"_s, u"%2F"_s}) {
        SCOPED_TRACE(id.toStdString());
        auto *page = open<NegotiationSummaryPage>(negotiationSummaryLocation(id));
        ASSERT_NE(page, nullptr) << view->currentPage()->property("routeName").toString().toStdString();
        EXPECT_EQ(page->negotiationId(), id);
        EXPECT_EQ(child<design::StyledLabel>(u"negotiationSummaryHeading"_s)->text(), u"Negotiation "_s + id);
        router.go(u"/"_s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return paths() == QStringList{u"/"_s}; }, 2000));
    }
}

TEST_F(NegotiationPagesTest, TheListOpensTheRoomsAndTheMeetingHub)
{
    const struct
    {
        const char *control;
        const char *location;
    } moves[] = {
        {"negotiationRow:demo-1", "/negotiations/demo-1/room"},
        {"negotiationRow:demo-2", "/negotiations/demo-2/room"},
        {"negotiationsVideoMeeting", "/meeting"},
    };
    for (const auto &move : moves) {
        SCOPED_TRACE(move.control);
        ASSERT_NE(open<QWidget>(u"/negotiations"_s), nullptr);
        tap(child(QString::fromLatin1(move.control)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return router.currentLocation() == QString::fromLatin1(move.location); }, 2000))
            << router.currentLocation().toStdString();
        // The target goes on top of the list rather than in its place, so three paths are
        // expected, home first.
        EXPECT_EQ(paths(), (QStringList{u"/"_s, u"/negotiations"_s, QString::fromLatin1(move.location)}));
        router.go(u"/"_s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 1; }, 2000));
    }
}

TEST_F(NegotiationPagesTest, SearchingNoticesTheTextOrTheHintAndFiltersNothing)
{
    ASSERT_NE(open<QWidget>(u"/negotiations"_s), nullptr);
    auto *field = child<design::SearchInput>(u"negotiationsSearch"_s);
    ASSERT_NE(field, nullptr);
    // Empties the notices so far, as each case below expects its own notice and nothing else.
    takeNotices();
    const struct
    {
        const char *language;
        QString typed;
        QString notice;
    } cases[] = {
        {"en", u"  "_s, u"Search partner or keyword… (demo)"_s},
        {"en", u"  Global"_s, u"  Global (demo)"_s},
        {"zh", u""_s, u"搜索合作方或关键词…（演示）"_s},
    };
    // Blank text falls back to the field's hint, while other text is reported as typed: "  Global"
    // keeps its two leading spaces.
    for (const auto &c : cases) {
        language.use(c.language);
        // The third case expects the hint in Chinese, so the page is re-texted before Return is
        // pressed.
        view->currentPage()->retranslate();
        field->lineEdit()->setText(c.typed);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(takeNotices(), QStringList{c.notice});
    }
    EXPECT_NE(child(u"negotiationRow:demo-1"_s), nullptr);
    EXPECT_NE(child(u"negotiationRow:demo-2"_s), nullptr);
}

TEST_F(NegotiationPagesTest, ReturnToHomeAndCloseLeaveOnlyTheHomePage)
{
    for (const char *control : {"negotiationSummaryHome", "negotiationSummaryClose"}) {
        SCOPED_TRACE(control);
        ASSERT_NE(open<QWidget>(u"/negotiations"_s), nullptr);
        tap(child(u"negotiationRow:demo-1"_s));
        ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 3; }, 2000));
        ASSERT_NE(open<NegotiationSummaryPage>(u"/negotiations/demo-1/summary"_s), nullptr);
        // Home, list, room and summary: the control must drop the three upper pages at once, where
        // a plain back would reach the room.
        ASSERT_EQ(paths().size(), 4);
        tap(child(QString::fromLatin1(control)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return paths() == QStringList{u"/"_s}; }, 2000)) << paths().join(u' ').toStdString();
        router.pop(); // nothing below home: back does not return to the summary
        ASSERT_TRUE(velmora::testing::runQueuedTurns()); // a pop's work is all on the event loop
        EXPECT_EQ(paths(), QStringList{u"/"_s});
    }
}

TEST_F(NegotiationPagesTest, TheSummaryFollowsTheLanguageInPlace)
{
    auto *page = open<NegotiationSummaryPage>(u"/negotiations/demo-2/summary"_s);
    ASSERT_NE(page, nullptr);
    // Reads the labels afresh at each call, so the same lambda serves before and after the switch.
    const auto shown = [&] {
        QStringList texts;
        for (const design::StyledLabel *label : page->findChildren<design::StyledLabel *>())
            texts.append(label->text());
        return texts;
    };
    EXPECT_TRUE(shown().contains(u"Key outcomes"_s));
    EXPECT_TRUE(shown().contains(u"Party B to upload countersigned PDF by Friday."_s));
    language.use("zh");
    page->retranslate();
    EXPECT_EQ(child<design::StyledLabel>(u"negotiationSummaryHeading"_s)->text(), u"协商 demo-2"_s);
    EXPECT_TRUE(shown().contains(u"关键结论"_s));
    EXPECT_TRUE(shown().contains(u"乙方需在周五前上传双方签署后的 PDF。"_s));
    EXPECT_FALSE(shown().contains(u"Key outcomes"_s));
}

} // namespace
} // namespace velmora::workspace
