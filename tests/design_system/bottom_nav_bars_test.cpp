// The main shell's bottom bars: places, selection, taps, the IM unread badge and the dark call chrome.

#include "core/state/providers.h"
#include "design_system/components/app_bottom_nav_bar.h"
#include "design_system/components/im_chrome_app_bottom_nav.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/ui_language.h"
#include "design_system/widget_test_helpers.h"

#include <QImage>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velmora;
using namespace velmora::design;
using velmora::testing::tap;

namespace {

// Stands in for the IM conversation record: the badge reads only its unread count.
struct StandInConversation
{
    qint64 id = 0;
    int unreadCount = 0;
};
using StandInList = QList<StandInConversation>;
using StandInValue = state::AsyncValue<StandInList>;

// An alpha of 0xB3 is 179 of 255, about 70 percent.
const QColor kDimWhite(255, 255, 255, 0xB3);

// Sets the interface language for as long as the object lives. The probe is shared by the whole
// program, and the destructor installs an empty one rather than the one before it, so the end of
// any scope clears the language for the others too.
class LanguageScope
{
public:
    explicit LanguageScope(bool chinese) { setChineseUiProbe([chinese] { return chinese; }); }
    ~LanguageScope() { setChineseUiProbe({}); }
};

// The point is in the bar's own coordinates. A caller that taps a parent window must map it with
// mapToParent first, unless the bar sits at the window's origin.
QPoint centreOf(const AppBottomNavBar &bar, int index) { return bar.destinationRect(index).center(); }

TEST(AppBottomNavBarTest, BadgeShowsTheCountUpToNinetyNineThenNinetyNinePlus)
{
    // The rows sit on both sides of each change: 0 and 1, where the badge appears, and 99 and 100,
    // where the number gives way to "99+". A negative count acts like 0.
    const std::pair<int, const char *> cases[] = {
        {-3, ""}, {0, ""}, {1, "1"}, {9, "9"}, {42, "42"}, {99, "99"}, {100, "99+"}, {101, "99+"}, {250000, "99+"},
    };
    for (auto [count, text] : cases) {
        AppBottomNavBar bar(0, [](int) {}, count);
        EXPECT_EQ(bar.imBadgeText(), QString::fromLatin1(text)) << count;
        // Text and rectangle must agree: the rectangle is null exactly when the text is empty.
        EXPECT_EQ(bar.imBadgeRect().isNull(), QByteArray(text).isEmpty()) << count;
    }
}

TEST(AppBottomNavBarTest, TheBadgeIsPaintedInTheErrorColourAtTheImIconsCorner)
{
    AppBottomNavBar bar(0, [](int) {}, 100);
    // The bar has no layout or parent here to size it, so it gets its size by hand before its
    // rectangles are read and it is painted.
    bar.resize(414, bar.sizeHint().height());
    const QRectF badge = bar.imBadgeRect();
    const QRect im = bar.destinationRect(AppBottomNavBar::kImIndex);
    EXPECT_TRUE(im.contains(badge.topLeft().toPoint()));
    EXPECT_GT(badge.left(), im.center().x()) << "right of the icon's centre";
    EXPECT_GE(badge.width(), badge.height());

    const QImage image = bar.grab().toImage();
    // Three pixels in from the left edge at half height lies inside the pill but before its text,
    // so the plain fill colour is read.
    const QColor edge = image.pixelColor(QPoint(int(badge.left()) + 3, int(badge.center().y())));
    EXPECT_EQ(edge.rgb(), QColor(0xEF4444).rgb()) << "red pill";

    AppBottomNavBar none(0, [](int) {}, 0);
    // The same size as the first bar, so the pixel read below is the very spot where the badge was
    // and must now show the white background.
    none.resize(bar.size());
    const QImage plain = none.grab().toImage();
    EXPECT_EQ(plain.pixelColor(QPoint(int(badge.left()) + 3, int(badge.center().y()))).rgb(), QColor(Qt::white).rgb())
        << "no badge for 0";
}

TEST(AppBottomNavBarTest, OnlyTheSelectedPlaceIsFilledOverTheIndicator)
{
    // Tries every selected place against every place, so a style that leaks from the selected
    // place to another one is caught.
    for (int selected = 0; selected < AppBottomNavBar::kDestinationCount; ++selected) {
        AppBottomNavBar bar(selected, [](int) {}, 3);
        const NavigationBarLook &look = bar.look();
        for (int i = 0; i < AppBottomNavBar::kDestinationCount; ++i) {
            const auto d = bar.destination(i);
            const bool on = i == selected;
            EXPECT_EQ(d.indicator, on) << selected << " " << i;
            EXPECT_EQ(d.outlined, !on) << selected << " " << i;
            EXPECT_EQ(d.labelStyle.color, on ? QColor(0xFF246BFD) : QColor(0xFF9CA3AF)) << selected << " " << i;
            EXPECT_EQ(d.labelStyle.weight, on ? 700 : 500);
            EXPECT_EQ(d.labelStyle.size, 11);
            EXPECT_EQ(d.iconColor, on ? look.selectedIcon : look.unselectedIcon);
            // Both conditions are needed. With IM selected, the home icon stays at 24, and with
            // home selected the IM icon stays at 24. Only IM while selected gets 26.
            const int expectedSize = (i == AppBottomNavBar::kImIndex && selected == AppBottomNavBar::kImIndex) ? 26 : 24;
            EXPECT_EQ(d.iconSize, expectedSize) << "the IM icon grows only while IM is selected";
        }
    }
    EXPECT_EQ(AppBottomNavBar(0, {}, 0).look().indicator, QColor(0xFFE8F0FF));
}

TEST(AppBottomNavBarTest, LabelsFollowTheLanguageExceptIm)
{
    {
        // Each language has a block of its own, so this scope has cleared its probe before the
        // next one sets another.
        LanguageScope zh(true);
        AppBottomNavBar bar(0, {}, 0);
        QStringList labels;
        for (int i = 0; i < 5; ++i)
            labels << bar.destination(i).label;
        EXPECT_EQ(labels, (QStringList{u"首页"_qs, u"匹配"_qs, u"IM"_qs, u"会议"_qs, u"证据"_qs}));
    }
    {
        LanguageScope en(false);
        AppBottomNavBar bar(0, {}, 0);
        QStringList labels;
        for (int i = 0; i < 5; ++i)
            labels << bar.destination(i).label;
        EXPECT_EQ(labels, (QStringList{u"Home"_qs, u"Matching"_qs, u"IM"_qs, u"Meeting"_qs, u"Evidence"_qs}));
    }
}

TEST(AppBottomNavBarTest, ATapReportsThePlacesIndexTheSelectedOneIncluded)
{
    QList<int> taps;
    QWidget window;
    window.resize(414, 200);
    auto *bar = new AppBottomNavBar(2, [&](int index) { taps << index; }, 5, &window);
    // The bar starts at y = 100 in the window, so a tap on the bar's own coordinates would land
    // above it. That is why each point goes through mapToParent.
    bar->setGeometry(0, 100, 414, bar->sizeHint().height());
    window.show();
    // Place 2 is the selected one and is tapped twice, to show that tapping the selected place is
    // reported like any other tap.
    for (int i : {0, 1, 2, 3, 4, 2})
        tap(&window, bar->mapToParent(centreOf(*bar, i)));
    EXPECT_EQ(taps, (QList<int>{0, 1, 2, 3, 4, 2}));
    EXPECT_EQ(bar->selectedIndex(), 2) << "the bar does not select on its own";

    // The transparent strip above the bar (where its shadow falls) is not part of any place.
    tap(&window, bar->mapToParent(QPoint(10, 2)));
    // Still the six taps from the loop, so the one in the strip added nothing.
    EXPECT_EQ(taps.size(), 6);
}

TEST(AppBottomNavBarTest, WithoutACallbackTheBarIsInert)
{
    QWidget window;
    window.resize(414, 100);
    auto *bar = new AppBottomNavBar(0, {}, 0, &window);
    bar->setGeometry(0, 0, 414, bar->sizeHint().height());
    window.show();
    tap(&window, centreOf(*bar, 3)); // nothing to call, nothing breaks
    // A bar that can do nothing must not take part in keyboard focus either.
    EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
}

TEST(ImChromeAppBottomNavTest, EveryLabelAndIconIsSeventyPercentWhiteSelectedOrNot)
{
    QList<int> taps;
    // No index is passed, and the check below shows that the IM place, index 2, is the default.
    ImChromeAppBottomNav chrome([&](int index) { taps << index; });
    AppBottomNavBar *bar = chrome.bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->selectedIndex(), 2);
    EXPECT_EQ(bar->look().background, QColor(0xFF121212));
    EXPECT_EQ(bar->look().indicator, QColor(255, 255, 255, 0x3D));
    for (int i = 0; i < AppBottomNavBar::kDestinationCount; ++i) {
        const auto d = bar->destination(i);
        EXPECT_EQ(d.iconColor, kDimWhite) << i;
        EXPECT_EQ(d.labelStyle.color, kDimWhite) << i;
        EXPECT_EQ(d.labelStyle.size, 10) << "label-medium" << i;
        EXPECT_EQ(d.labelStyle.weight, 600) << i;
    }
    // Only the filled, larger IM glyph and its indicator mark the selection.
    EXPECT_FALSE(bar->destination(2).outlined);
    EXPECT_EQ(bar->destination(2).iconSize, 26);
    EXPECT_TRUE(bar->destination(2).indicator);

    chrome.resize(414, chrome.sizeHint().height());
    chrome.show();
    // The tap goes to the outer widget, so the point is mapped from the bar to its parent, as a
    // real click on the chrome would arrive.
    tap(&chrome, bar->mapToParent(centreOf(*bar, 2)));
    tap(&chrome, bar->mapToParent(centreOf(*bar, 4)));
    EXPECT_EQ(taps, (QList<int>{2, 4}));

    const QImage image = chrome.grab().toImage();
    // Four pixels in from the lower left corner, clear of icons and labels, so the dark background
    // itself is read.
    EXPECT_EQ(image.pixelColor(bar->mapToParent(QPoint(4, bar->height() - 4))).rgb(), QColor(0x121212).rgb());
}

TEST(ImChromeAppBottomNavTest, TotalUnreadCountsOnlyALoadedList)
{
    // The counts add up to 3 + 0 + 96 + 2 = 101.
    const StandInList list{{1, 3}, {2, 0}, {3, 96}, {4, 2}};
    EXPECT_EQ(imTotalUnread(StandInValue::data(list)), 101);
    EXPECT_EQ(imTotalUnread(StandInValue::data({})), 0);
    EXPECT_EQ(imTotalUnread(StandInValue::loading()), 0) << "first load";
    EXPECT_EQ(imTotalUnread(StandInValue::loading(list)), 101) << "a reload keeps the badge of the last list";
    const auto failure = std::make_exception_ptr(std::runtime_error("offline"));
    EXPECT_EQ(imTotalUnread(StandInValue::error(failure)), 0);
    // The old list is present here just as in the reload above, but an error hides it while
    // loading does not. Code that merely asks for the last known value would get this case wrong.
    EXPECT_EQ(imTotalUnread(StandInValue::error(failure, list)), 0) << "a failed load shows no badge";
    // Each negative count is taken as 0 before adding: 0 + 4 gives 4, where a plain sum would give
    // -1.
    EXPECT_EQ(imTotalUnread(StandInValue::data({{1, -5}, {2, 4}})), 4) << "a negative count adds nothing";
    // The sum stops at INT_MAX. A plain int addition of these two would overflow, which is
    // undefined behaviour.
    EXPECT_EQ(imTotalUnread(StandInValue::data({{1, INT_MAX}, {2, INT_MAX}})), INT_MAX) << "no overflow";
}

// A stand-in conversation list that the test sets state by state.
inline const auto standInConversationsProvider =
    state::StateProvider<StandInValue>([](state::Ref) { return StandInValue::loading(); });

TEST(ImChromeAppBottomNavTest, TheBadgeFollowsTheConversationList)
{
    state::ProviderContainer container;
    ImChromeAppBottomNav chrome([](int) {});
    {
        // The scope lives in an inner block so that it ends before the container and the bar, and
        // the last check can change the list without it.
        state::ConsumerScope scope(container);
        bindImUnreadBadge(&chrome, scope, standInConversationsProvider);
        EXPECT_EQ(chrome.bar()->imBadgeText(), QString()) << "no badge while the list loads";

        // The list changes in both directions, so a badge that only grows would fail: 90 + 9 gives
        // 99, 90 + 10 turns into "99+", all zeros clear it, and 70 + 80 + 1 brings "99+" back.
        const std::pair<StandInList, const char *> steps[] = {
            {{{1, 1}}, "1"},
            {{{1, 1}, {2, 0}}, "1"},
            {{{1, 90}, {2, 9}}, "99"},
            {{{1, 90}, {2, 10}}, "99+"},
            {{{1, 0}, {2, 0}}, ""},
            {{{1, 70}, {2, 80}, {3, 1}}, "99+"},
        };
        for (const auto &[list, text] : steps) {
            container.set(standInConversationsProvider, StandInValue::data(list));
            EXPECT_EQ(chrome.bar()->imBadgeText(), QString::fromLatin1(text));
            EXPECT_EQ(chrome.bar()->selectedIndex(), 2);
        }
        // The error still carries a list with 4 unread, so an empty badge proves that the state
        // decides and not the data.
        container.set(standInConversationsProvider,
                      StandInValue::error(std::make_exception_ptr(std::runtime_error("x")), StandInList{{1, 4}}));
        EXPECT_EQ(chrome.bar()->imBadgeText(), QString()) << "no badge after a failure";
        container.set(standInConversationsProvider, StandInValue::data({{1, 4}}));
        EXPECT_EQ(chrome.bar()->imBadgeText(), u"4"_qs);
    }
    // The scope has ended: later changes no longer reach the bar.
    container.set(standInConversationsProvider, StandInValue::data({{1, 7}}));
    // The count stays at the 4 set inside the scope and does not become 7.
    EXPECT_EQ(chrome.unreadCount(), 4);
}

TEST(ImChromeAppBottomNavTest, ABarDestroyedBeforeTheScopeIsLeftAlone)
{
    state::ProviderContainer container;
    state::ConsumerScope scope(container);
    // On the heap so that it can be deleted while the scope and its binding live on.
    auto *chrome = new ImChromeAppBottomNav([](int) {});
    bindImUnreadBadge(chrome, scope, standInConversationsProvider);
    ImChromeAppBottomNav living([](int) {});
    // Bound second on purpose. If the first binding broke off the notification, this bar would not
    // get its 2.
    bindImUnreadBadge(&living, scope, standInConversationsProvider); // told after the destroyed bar
    delete chrome;
    // The destroyed bar's binding is still called and must not touch it (the sanitizer build checks).
    container.set(standInConversationsProvider, StandInValue::data({{1, 2}}));
    EXPECT_EQ(living.unreadCount(), 2) << "the change went through the destroyed bar's binding";
}

} // namespace
