/*
 * Clicks the real buttons of the contracts pages and compares the router's stack of locations with
 * the one each click should leave. The fixture joins the app's route table, a page registry and a
 * navigator view. `open()` builds a starting stack, a click on the page on top changes it, and
 * `settled()` waits until router and view agree on the result. One test runs a table of single
 * moves, each from a freshly built stack; the other follows the centre page's filter through pops
 * and a go.
 */
#include "app/app_pages.h"
#include "app/app_routes.h"
#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page.h"
#include "core/navigation/page_registry.h"
#include "design_system/components/app_top_bar.h"
#include "features/workspace/contracts/contract_center_page.h"
#include "features/workspace/contracts/contract_pages.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

// Every move of the contracts flow, through the app's route table and the router, with the stack after it.
class ContractFlowTest : public ::testing::Test
{
protected:
    // The session callback answers signedIn every time, so the route table treats each location as
    // a signed-in user's.
    ContractFlowTest()
        : router(app::makeAppRouteResolver([] { return app::SessionState::signedIn; }), u"/contracts"_s)
        , registry(std::make_shared<navigation::PageRegistry>())
    {
        // Registered before the view is built, because the view gets its pages from a factory that
        // holds this registry.
        registerContractPages(*registry);
        view = std::make_unique<navigation::NavigatorView>(router, app::makeAppPageFactory(container, registry));
        // The view has to be shown, not just sized: `settled()` asks for a visible page, and a
        // widget inside a hidden window never counts as visible.
        view->resize(414, 736);
        view->show();
    }

    // Locations from the bottom of the stack to the top, so an expected list starts with the
    // centre and ends with the page on screen.
    QStringList stack() const
    {
        QStringList paths;
        for (const navigation::RouteEntry *entry : router.entries())
            paths.append(entry->location);
        return paths;
    }

    // Polls for up to two seconds and returns the verdict instead of failing, so that the caller
    // picks ASSERT or EXPECT and adds its own label. The page count is compared too, which keeps
    // it waiting while the view still holds a page the router has dropped.
    bool settled(const QStringList &expected)
    {
        return QTest::qWaitFor([&] {
            return stack() == expected && view->currentPage() && view->currentPage()->isVisible()
                   && view->pages().size() == expected.size();
        }, 2000);
    }

    // The stack from the centre up to `locations`, each pushed.
    void open(const QStringList &locations)
    {
        // The go drops whatever an earlier row left behind; only the locations after the first are
        // pushed.
        router.go(locations.first());
        for (qsizetype i = 1; i < locations.size(); ++i)
            async::fireAndForget(router.push(locations.at(i)), "test");
        // A fatal assertion compiles only in a function returning void, hence no result from
        // `open()`.
        ASSERT_TRUE(settled(locations)) << locations.join(u' ').toStdString();
    }

    // Declared in order of dependence: destruction runs backwards, so the view goes before the
    // router and container it was built with.
    state::ProviderContainer container;
    navigation::AppRouter router;
    std::shared_ptr<navigation::PageRegistry> registry;
    std::unique_ptr<navigation::NavigatorView> view;
};

TEST_F(ContractFlowTest, EveryMoveLeavesTheStackItDescribes)
{
    const QString c = u"/contracts"_s, gen = u"/contracts/generate"_s, review = u"/contracts/generate/review"_s,
                  edit = u"/contracts/edit"_s, clauses = u"/contracts/edit/clauses"_s,
                  pending = u"/contracts/verify/pending"_s, result = u"/contracts/verify/result"_s,
                  sign = u"/contracts/sign"_s, signedPage = u"/contracts/signed-success"_s,
                  archive = u"/contracts/archive"_s, messages = u"/messages"_s;
    // One row is one click: the stack to open, the object name of a button on its top page, and
    // the stack expected afterwards. A row can replace the top instead of pushing: signConfirm
    // starts with five entries and ends with five, the signed page standing where the signing page
    // was.
    const struct
    {
        QStringList before;
        const char *control;
        QStringList after;
    } moves[] = {
        {{c}, "contractArchiveAction", {c, archive}},
        {{c}, "contractNew", {c, gen}},
        {{c}, "contractOpen", {c, edit}},
        {{c, gen}, "generateContinue", {c, gen, review}},
        {{c, gen}, "contractLeading", {c}},
        {{c, gen, review}, "generateBack", {c, gen}},
        {{c, gen, review}, "contractLeading", {c, gen}},
        {{c, gen, review}, "generateFinish", {c}},
        {{c, edit}, "editContinue", {c, edit, clauses}},
        {{c, edit}, "contractLeading", {c}},
        {{c, edit, clauses}, "clausesProceed", {c, edit, clauses, pending}},
        {{c, edit, clauses}, "contractLeading", {c, edit}},
        {{c, edit, clauses, pending}, "verifyComplete", {c, edit, clauses, result}},
        {{c, edit, clauses, pending}, "contractBell", {c, edit, clauses, pending, messages}},
        {{c, edit, clauses, pending}, "contractLeading", {c, edit, clauses}},
        // The result took the pending page's place: back lands on the clause editor.
        {{c, edit, clauses, result}, "contractLeading", {c, edit, clauses}},
        {{c, edit, clauses, result}, "verifyContinueSign", {c, edit, clauses, result, sign}},
        {{c, edit, clauses, result, sign}, "signConfirm", {c, edit, clauses, result, signedPage}},
        {{c, edit, clauses, result, sign}, "contractBell", {c, edit, clauses, result, sign, messages}},
        {{c, edit, clauses, result, sign}, "contractLeading", {c, edit, clauses, result}},
        {{c, edit, clauses, result, signedPage}, "contractLeading", {c}},
        {{c, edit, clauses, result, signedPage}, "signedBackToCentre", {c}},
        {{c, edit, clauses, result, signedPage}, "signedArchive", {c, edit, clauses, result, signedPage, archive}},
        // The archive returns to its opener.
        {{c, edit, clauses, result, signedPage, archive}, "contractLeading", {c, edit, clauses, result, signedPage}},
        {{c, archive}, "contractLeading", {c}},
        {{c, archive}, "contractBell", {c, archive, messages}},
    };
    for (const auto &move : moves) {
        const std::string label = move.before.join(u' ').toStdString() + " / " + move.control;
        open(move.before);
        // Searched under the current page only, since the pages below stay in the view and have
        // buttons of the same name, such as contractLeading.
        auto *control = view->currentPage()->findChild<QAbstractButton *>(QString::fromLatin1(move.control));
        // Fatal, because the click would go through a null pointer; a wrong stack below only fails
        // its own row and the table goes on.
        ASSERT_NE(control, nullptr) << label;
        control->click();
        EXPECT_TRUE(settled(move.after)) << label << " -> " << stack().join(u' ').toStdString();
    }
}

TEST_F(ContractFlowTest, TheCentreAloneLeadsHomeAndAGoStartsItsFilterAgain)
{
    const QString c = u"/contracts"_s;
    open({c, u"/contracts/edit"_s});
    // Popping back keeps the filter chosen on the centre below.
    auto *centre = qobject_cast<ContractCenterPage *>(view->pages().first());
    ASSERT_NE(centre, nullptr);
    router.pop();
    ASSERT_TRUE(settled({c}));
    // Index 2 is the completed filter, as the next line confirms.
    centre->findChild<QWidget *>(u"contractFilters"_s)->findChildren<QAbstractButton *>().at(2)->click();
    EXPECT_EQ(centre->filter(), ContractListFilter::completed);
    async::fireAndForget(router.push(u"/contracts/archive"_s), "test");
    ASSERT_TRUE(settled({c, u"/contracts/archive"_s}));
    router.pop();
    ASSERT_TRUE(settled({c}));
    // The push only covered the centre, so the pop uncovers the same object with its choice
    // intact.
    EXPECT_EQ(qobject_cast<ContractCenterPage *>(view->currentPage())->filter(), ContractListFilter::completed);

    // A go makes a new centre at all.
    router.go(c);
    // The stack reads the same before and after this go, so `settled()` could succeed too early; a
    // different page pointer is what shows the change. The old pointer is only compared from here
    // on, not followed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->currentPage() && view->currentPage() != centre; }, 2000));
    EXPECT_EQ(qobject_cast<ContractCenterPage *>(view->currentPage())->filter(), ContractListFilter::all);

    // With nothing below, its back arrow goes home.
    auto *page = qobject_cast<ContractCenterPage *>(view->currentPage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->topBar()->backButton()->isVisible(); }, 2000));
    auto *back = qobject_cast<QAbstractButton *>(page->topBar()->backButton());
    ASSERT_NE(back, nullptr);
    back->click();
    // In the move table the same arrow pops to the page below; here the stack holds one entry, and
    // it is replaced by the home location.
    EXPECT_TRUE(settled({u"/"_s}));
}

} // namespace
} // namespace velmora::workspace
