// The screen-share source picker over a fake source list: the listed rows, the single selection that
// "开始共享" returns, the empty and failed listings, and the ways to close it with no source.

#include "features/meeting/in_call/share/meeting_screen_share_picker.h"

#include "core/async/fire_and_forget.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/scroll_indicator.h"
#include "design_system/components/styled_label.h"
#include "support/active_language.h"
#include "support/fake_webrtc.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::testing {
namespace {

namespace api = velmora::webrtc;

// Gives encoded PNG bytes, the form in which a source carries its thumbnail. The image is one flat
// colour, so its centre keeps that colour after the picker scales it, and a single pixel is enough
// to recognise it.
QByteArray pngOf(const QColor &color)
{
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The picker's coroutine runs detached: open() starts pick(), which stays suspended while the test
// clicks in the dialog and stores the outcome when the picker completes. Tests therefore wait for
// `done` before they read `picked`.
class MeetingScreenSharePickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.resize(800, 700);
        host = new design::ModalHost(&root);
        host->setGeometry(root.rect());
        // The window has to be shown, because the tests rely on isVisible(), which is false for a
        // child of a hidden window.
        root.show();
    }
    void TearDown() override
    {
        // A test may end with the picker still open. Dismissing it and giving the event loop a
        // turn lets pending work run while the fixture's members, which pick() writes to, still
        // exist.
        host->dismissAll();
        QTest::qWait(0);
    }

    // Opens the picker; `picked` is set when it completes.
    void open()
    {
        async::fireAndForget(pick(), "test");
        ASSERT_TRUE(QTest::qWaitFor([&] { return host->topContent() != nullptr; }, 2000));
    }
    QCoro::Task<void> pick()
    {
        picked = co_await meeting::showMeetingDesktopScreenSharePicker(&root, &plugin, u"共享屏幕"_s);
        // Set after `picked`, so whoever sees `done` also sees the final result.
        done = true;
    }
    template<typename T = QWidget> T *find(const QString &name)
    {
        QWidget *content = host->topContent();
        return content ? content->findChild<T *>(name) : nullptr;
    }
    QList<QAbstractButton *> rows()
    {
        QWidget *content = host->topContent();
        return content ? content->findChildren<QAbstractButton *>(u"screenSharePickerRow"_s) : QList<QAbstractButton *>();
    }
    QAbstractButton *startButton() { return find<QAbstractButton>(u"screenSharePickerStart"_s); }
    // Waits for the loading widget to hide, which happens for a filled, an empty and a failed
    // listing alike. The picker must be open, since the lookup is used without a null check.
    bool waitLoaded() { return QTest::qWaitFor([&] { return !find(u"screenSharePickerLoading"_s)->isVisible(); }, 2000); }

    QWidget root;
    design::ModalHost *host = nullptr;
    FakeWebRtcPlugin plugin;
    std::optional<api::DesktopCaptureSource> picked;
    // Needed beside `picked`, which is empty both while the picker is open and after it closed
    // with no source.
    bool done = false;
};

TEST_F(MeetingScreenSharePickerTest, ListsTheSourcesInOrderAndReturnsTheLastOneSelected)
{
    plugin.desktopSources = {
        {.id = u"screen:1"_s, .name = u"Screen 1"_s, .type = api::DesktopSourceType::screen, .thumbnail = pngOf(Qt::red)},
        {.id = u"window:7"_s, .name = u"报告.txt - 编辑器"_s, .type = api::DesktopSourceType::window, .thumbnail = pngOf(Qt::red)},
        {.id = u"window:9"_s, .name = u"Terminal"_s, .type = api::DesktopSourceType::window, .thumbnail = {}},
    };
    open();
    EXPECT_EQ(find<design::StyledLabel>(u"screenSharePickerTitle"_s)->text(), u"共享屏幕"_s);
    ASSERT_TRUE(waitLoaded());
    const auto list = rows();
    ASSERT_EQ(list.size(), 3);
    QStringList ids;
    // Each row carries its source's id as a property, so the order is checked by id and not by the
    // visible text.
    for (QAbstractButton *row : list)
        ids.append(row->property("sourceId").toString());
    EXPECT_EQ(ids, (QStringList{u"screen:1"_s, u"window:7"_s, u"window:9"_s}));
    EXPECT_FALSE(startButton()->isEnabled());
    // The rows scroll in the screens' scroll body: the design system's thin bar, no platform bar.
    auto *scroll = find<QScrollArea>(u"screenSharePickerList"_s);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(scroll->findChild<design::ScrollIndicator *>(), nullptr);

    // A thumbnail fills the 88x50 slot; a source without one leaves the slot empty, its text in place.
    const QImage withThumbnail = list[1]->grab().toImage();
    const QImage without = list[2]->grab().toImage();
    // The slot begins 12 pixels from the row's left edge and is 88 wide, so its centre is at x =
    // 12 + 44 = 56, halfway down the row.
    const QPoint slotCentre(12 + 44, list[1]->height() / 2);
    EXPECT_EQ(QColor(withThumbnail.pixel(slotCentre)), QColor(Qt::red));
    EXPECT_NE(QColor(without.pixel(slotCentre)), QColor(Qt::red));

    // Two rows are clicked in turn: the second click must clear the first choice, and the result
    // must be the second source.
    QTest::mouseClick(list[0], Qt::LeftButton);
    QTest::mouseClick(list[1], Qt::LeftButton);
    EXPECT_FALSE(list[0]->isChecked());
    EXPECT_TRUE(list[1]->isChecked());
    EXPECT_FALSE(list[2]->isChecked());
    ASSERT_TRUE(startButton()->isEnabled());
    QTest::mouseClick(startButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->id, u"window:7"_s);
    EXPECT_EQ(picked->name, u"报告.txt - 编辑器"_s);
}

TEST_F(MeetingScreenSharePickerTest, AnEmptyOrFailedListingLeavesNothingToStart)
{
    // The language is fixed because the empty text is compared word for word. The fake's source
    // list is left untouched here, which gives the empty listing.
    const ActiveLanguage chinese("zh-CN");
    open();
    ASSERT_TRUE(waitLoaded());
    auto *empty = find<design::StyledLabel>(u"screenSharePickerEmpty"_s);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), u"未找到可共享的屏幕或窗口"_s);
    EXPECT_FALSE(startButton()->isEnabled());
    QTest::mouseClick(find<QAbstractButton>(u"screenSharePickerCancel"_s), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    EXPECT_FALSE(picked.has_value());

    // pick() only ever sets this to true, so it is reset before the picker is opened a second
    // time.
    done = false;
    // A source is present this time, so the missing rows below can only come from the failed
    // listing.
    plugin.desktopSources = {{.id = u"screen:1"_s, .name = u"Screen 1"_s}};
    plugin.failures->failNext(u"desktopCaptureSources"_s, u"no X display"_s);
    open();
    ASSERT_TRUE(waitLoaded());
    auto *error = find<design::SelectableText>(u"screenSharePickerError"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), u"no X display"_s) << "the plug-in's own words";
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(startButton()->isEnabled());
}

// In the phone-sized window the dialog, its rows and "开始共享" stand inside the window; a selected row
// starts with Enter as with the button. Enter with nothing selected does nothing.
TEST_F(MeetingScreenSharePickerTest, FitsTheNarrowWindowAndEnterStartsTheSelectedSource)
{
    root.resize(414, 736);
    plugin.desktopSources = {
        {.id = u"screen:1"_s, .name = u"Screen 1"_s, .type = api::DesktopSourceType::screen, .thumbnail = pngOf(Qt::red)},
        {.id = u"window:7"_s, .name = u"A window whose title is much longer than the dialog is wide"_s,
         .type = api::DesktopSourceType::window, .thumbnail = pngOf(Qt::blue)},
    };
    open();
    ASSERT_TRUE(waitLoaded());
    // The widget's rectangle is moved into the window's coordinates and must lie wholly inside: in
    // a window 414 wide, a button at x 400 with width 80 fails.
    const auto inWindow = [&](QWidget *widget) {
        return root.rect().contains(QRect(widget->mapTo(&root, QPoint()), widget->size()));
    };
    ASSERT_EQ(rows().size(), 2);
    for (QWidget *shown : {static_cast<QWidget *>(startButton()), find(u"screenSharePickerCancel"_s),
                           static_cast<QWidget *>(rows()[0]), static_cast<QWidget *>(rows()[1])})
        EXPECT_TRUE(inWindow(shown)) << shown->objectName().toStdString() << " at "
                                     << shown->mapTo(&root, QPoint()).x() << "+" << shown->width();

    QTest::keyClick(rows()[1], Qt::Key_Return);
    // One turn of the event loop lets a wrongly started completion show itself before `done` is
    // checked.
    QTest::qWait(0);
    EXPECT_FALSE(done) << "nothing selected yet";
    QTest::mouseClick(rows()[1], Qt::LeftButton);
    // The same key on the same row now completes the picker; only the click in between made the
    // difference.
    QTest::keyClick(rows()[1], Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->id, u"window:7"_s);
}

// A tap outside the dialog closes it like "取消", even with a source selected.
TEST_F(MeetingScreenSharePickerTest, ATapOutsideReturnsNoSource)
{
    plugin.desktopSources = {{.id = u"screen:1"_s, .name = u"Screen 1"_s}};
    open();
    ASSERT_TRUE(waitLoaded());
    ASSERT_EQ(rows().size(), 1);
    // A row is selected first, so the empty result shows that closing this way drops the
    // selection.
    QTest::mouseClick(rows().front(), Qt::LeftButton);
    const QPoint outside(3, 3);
    // childAt finds the widget that lies under the point, and the click is sent to it in its own
    // coordinates, as a real tap there would be. It returns null if no child covers the point,
    // hence the check.
    QWidget *scrim = host->childAt(outside);
    ASSERT_NE(scrim, nullptr);
    QTest::mouseClick(scrim, Qt::LeftButton, {}, scrim->mapFrom(host, outside));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    EXPECT_FALSE(picked.has_value());
}

} // namespace
} // namespace velmora::testing
