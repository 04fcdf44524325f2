/*
 * Checks the panes that stand in for a page's content and swapBody, which puts one into the page's
 * layout in place of another. Label texts are compared as whole lists, so a surplus label fails as
 * well as a missing one. The swap tests watch the replaced widget through a QPointer and deliver
 * deferred deletions by hand, because no event loop runs here.
 */
#include "screen_kit/placeholder_panes.h"

#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "support/qt_print.h"

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::kit {
namespace {

using design::Icon;

QStringList texts(const QWidget &pane)
{
    QStringList found;
    for (const auto *label : pane.findChildren<design::StyledLabel *>())
        found.append(label->text());
    return found;
}

TEST(PlaceholderPanesTest, APaneShowsItsMessageAndRetryOnlyWhenItHasThem)
{
    int retries = 0;
    PlaceholderPane full({.icon = Icon::image, .title = u"加载失败"_s, .message = u"网络错误 (502)"_s,
                                 .onRetry = [&retries] { ++retries; }});
    EXPECT_EQ(texts(full), (QStringList{u"加载失败"_s, u"网络错误 (502)"_s}));
    ASSERT_NE(full.retryButton(), nullptr);
    // This pane was given no retryLabel, so the text checked is the default one.
    EXPECT_EQ(full.retryButton()->text(), u"重试"_s);
    full.retryButton()->click();
    EXPECT_EQ(retries, 1);

    // A message of blanks has no line; without a retry action there is no button, label or not.
    PlaceholderPane bare({.icon = Icon::image, .title = u"暂无图片"_s, .message = u" \n "_s,
                                 .retryLabel = u"重试"_s});
    EXPECT_EQ(texts(bare), QStringList{u"暂无图片"_s});
    EXPECT_EQ(bare.messageLabel(), nullptr);
    EXPECT_EQ(bare.retryButton(), nullptr);
    EXPECT_TRUE(bare.findChildren<QAbstractButton *>().isEmpty());

    LoadingPane loading(u"加载群公告…"_s);
    EXPECT_EQ(texts(loading), QStringList{u"加载群公告…"_s});
}

TEST(PlaceholderPanesTest, AFailedLoadPaneRetriesAndTheSwapKeepsTheOldPaneUntilTheEventLoop)
{
    QWidget page;
    auto *body = new QVBoxLayout(&page);
    int retries = 0;
    PlaceholderPane *failure = loadFailurePane(u"网络错误 (502)"_s, [&retries] { ++retries; });
    EXPECT_EQ(texts(*failure), (QStringList{u"加载失败"_s, u"网络错误 (502)"_s}));
    QWidget *shown = swapBody(body, nullptr, failure);
    EXPECT_EQ(shown, failure);
    EXPECT_EQ(failure->parentWidget(), &page);

    // The retry button asks for the next pane: its own pane must outlive the click.
    auto *loading = new LoadingPane(u"加载中…"_s);
    QPointer<QWidget> old(failure);
    // This slot runs inside the button's own clicked emission, so destroying the old pane at once
    // would free the sender in the middle of its signal. `shown` is captured by reference: it
    // names the pane to replace and then takes the new one.
    QObject::connect(failure->retryButton(), &QAbstractButton::clicked, &page,
                     [&] { shown = swapBody(body, shown, loading); });
    failure->retryButton()->click();
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(shown, loading);
    // The next check dereferences `old`, so the test has to stop here if the pane is already gone.
    ASSERT_FALSE(old.isNull());
    EXPECT_TRUE(old->isHidden());
    EXPECT_EQ(body->count(), 1);
    EXPECT_EQ(body->itemAt(0)->widget(), loading);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

// A page's body between its top bar and its bottom bar: each swap takes the shown body's place and stretch.
TEST(PlaceholderPanesTest, TheSwapKeepsTheBodysPlaceAndStretchBetweenOtherRows)
{
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *top = new QWidget;
    auto *bottom = new QWidget;
    column->addWidget(top);
    // With no old body the new one simply lands after `top`; adding `bottom` afterwards leaves the
    // body at index 1.
    QWidget *shown = swapBody(column, nullptr, new QWidget);
    column->addWidget(bottom);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QPointer<QWidget> old(shown);
        shown = swapBody(column, shown, new QWidget);
        ASSERT_EQ(column->count(), 3);
        EXPECT_EQ(column->itemAt(0)->widget(), top);
        EXPECT_EQ(column->itemAt(1)->widget(), shown);
        EXPECT_EQ(column->itemAt(2)->widget(), bottom);
        // Stretch belongs to the layout's item and not to the widget, so a replacement has to be
        // given it again.
        EXPECT_EQ(column->stretch(1), 1);
        EXPECT_EQ(shown->parentWidget(), &page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(old.isNull());
    }
}

} // namespace
} // namespace velmora::kit
