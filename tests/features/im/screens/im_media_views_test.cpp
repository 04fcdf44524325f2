// The media views of a conversation: the full-screen picture (zoom, pan, double click, Escape, decoding at
// the size shown within the allocation limit, saving), the video dialog with a scripted player (its
// failure content and buttons, the player's lifetime), and a file's actions sheet. Saving goes to the
// local test service and an injected documents folder.

#include "features/im/screens/im_file_actions_sheet.h"
#include "features/im/screens/im_fullscreen_image_viewer.h"
#include "features/im/screens/im_media_saving.h"
#include "features/im/screens/im_video_playback_dialog.h"
#include "features/im/screens/im_zoom_pan_view.h"

#include "core/platform/platform_exception.h"
#include "core/platform/platform_providers.h"
#include "core/platform/url_opening_plugin.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/network_image.h"
#include "design_system/widget_test_helpers.h"
#include "screen_kit/tile.h"
#include "features/im/application/im_state_test_context.h"
#include "support/manual_time_source.h"
#include "support/qt_print.h"
#include "support/test_gate.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtEndian>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im::im_media_views_test {
namespace {

constexpr qint64 kNowMs = 1'760'000'000'123;

// A quality of -1 lets Qt pick the format's default.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// Lets a test poll for the end of a task instead of blocking on it. The task is taken by value so
// that the coroutine owns it, while `done` is a reference and must outlive the coroutine.
QCoro::Task<> markWhenDone(QCoro::Task<> task, bool &done)
{
    co_await std::move(task);
    done = true;
}

// Pictures from memory by URL.
class MemoryImageLoader : public design::ImageLoader
{
public:
    QCoro::Task<QByteArray> fetch(QUrl url, qint64) override
    {
        const auto found = pictures.constFind(url.toString());
        // An unknown URL throws, as a failed download would; the size limit passed by the caller
        // is ignored.
        if (found == pictures.cend())
            throw std::runtime_error("not found");
        co_return *found;
    }
    QHash<QString, QByteArray> pictures;
};

// URLs are kept as QUrl::toString() gives them, which may decode percent escapes. Expected values
// therefore have to go through the same conversion rather than use the raw string.
class RecordingUrlOpener : public platform::UrlOpeningPlugin
{
public:
    QCoro::Task<bool> canOpen(QUrl) override { co_return true; }
    QCoro::Task<bool> open(QUrl url) override
    {
        opened.append(url.toString());
        co_return opens;
    }
    QStringList opened;
    bool opens = true;
};

// Video players that record what they are asked; opening can be held or refused.
class ScriptedVideo : public platform::VideoPlaybackPlugin
{
public:
    // Shared between the plugin and its players, so the calls can still be read after a player is
    // destroyed, including its own "dispose" entry.
    struct Log
    {
        QStringList calls;
        // Open by default, so initialize finishes without help; a test closes the gate to hold a
        // video in its opening stage.
        vt::TestGate gate{.open = true};
        bool refuse = false;
    };

    class Player : public platform::VideoPlayer
    {
    public:
        explicit Player(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
        // The destructor writes the entry, so "dispose" in the log means that the player object is
        // really gone.
        ~Player() override { m_log->calls.append(u"dispose"_s); }
        void setCallbacks(Callbacks callbacks) override { this->callbacks = std::move(callbacks); }
        QWidget *createView(QWidget *parent) override { return new QWidget(parent); }
        QCoro::Task<void> initialize(QUrl url) override
        {
            const std::shared_ptr<Log> log = m_log; // the player may be gone when the gate opens
            log->calls.append(u"initialize "_s + url.toString());
            co_await log->gate.wait();
            // Read after the gate and through the local `log`, so a test may set it while opening
            // is held, and nothing here touches the player once it may have been destroyed.
            if (log->refuse)
                throw platform::PlatformException(u"video-failed"_s, u"no codec"_s);
        }
        QCoro::Task<void> play() override
        {
            m_log->calls.append(u"play"_s);
            co_return;
        }
        Callbacks callbacks;

    private:
        std::shared_ptr<Log> m_log;
    };

    std::unique_ptr<platform::VideoPlayer> createVideoPlayer() override
    {
        auto player = std::make_unique<Player>(log);
        // A non-owning pointer to the newest player. The caller owns the player, so `last` may be
        // used only while the dialog still holds it.
        last = player.get();
        return player;
    }

    std::shared_ptr<Log> log = std::make_shared<Log>();
    Player *last = nullptr;
};

class ImMediaViewsTest : public vt::ImStateSuite
{
protected:
    void SetUp() override
    {
        ImStateSuite::SetUp();
        container().overrideWith(imDocumentsFolderProvider,
                                 state::Provider<QString>([this](state::Ref) { return documents.path(); }));
        container().overrideWith(platform::urlOpeningPluginProvider,
                                 state::Provider<platform::UrlOpeningPlugin *>([this](state::Ref) { return &opener; }));
        // The lambda reads `videoService` when the provider is evaluated, so a test can set it to
        // null and invalidate the provider to run without a video service.
        container().overrideWith(platform::videoPlaybackPluginProvider,
                                 state::Provider<platform::VideoPlaybackPlugin *>(
                                     [this](state::Ref) -> platform::VideoPlaybackPlugin * { return videoService; }));
        // The default loader is global rather than part of the container, so TearDown has to reset
        // it or later tests would keep using this one.
        design::setDefaultImageLoader(loader);
        context->attachMessenger();
        modals = new design::ModalHost(context->host.get());
        context->host->show();
        signIn(vt::kAlice);
    }
    void TearDown() override
    {
        // The modal host goes first and pending events are then handled, so that closing dialogs
        // finish their work before the loader is reset and the base class tears down its state.
        delete modals;
        vt::flushEvents();
        design::setDefaultImageLoader(nullptr);
        ImStateSuite::TearDown();
    }

    void serve(const QString &path, const QString &text)
    {
        vt::ServiceRule rule;
        rule.path = path;
        rule.method = "GET";
        rule.status = 200;
        rule.bodyText = text;
        rule.contentType = u"application/octet-stream"_s;
        vt::waitFor(service->addRule(rule));
    }
    QString url(const QString &path) const { return service->baseUrl() + path; }
    // QDir sorts by name unless told otherwise, and the expected lists below are written in that
    // order, not in the order of saving.
    QStringList saved() const { return QDir(documents.path()).entryList(QDir::Files); }
    QString prefix() const { return u"Velmora_%1_"_s.arg(kNowMs); }
    QString notice() const { return context->notice(); }

    void pressEscape()
    {
        // Sent straight to the top frame, so the key arrives whether or not the window has focus.
        // A modal must be open.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(modals->topFrame(), &press);
    }
    // Gives null when the top content is of another type, which the callers turn into a test
    // failure.
    template<typename T>
    T *top() const
    {
        return qobject_cast<T *>(modals->topContent());
    }

    vt::ManualTimeSource clock{kNowMs};
    async::ScopedTimeSource useClock{clock};
    QTemporaryDir documents;
    RecordingUrlOpener opener;
    ScriptedVideo video;
    platform::VideoPlaybackPlugin *videoService = &video;
    std::shared_ptr<MemoryImageLoader> loader = std::make_shared<MemoryImageLoader>();
    design::ModalHost *modals = nullptr;
};

TEST(ImZoomPanViewTest, TheContentNeverLeavesAGapItCouldCover)
{
    // On an axis where the content is larger than the 400 x 300 view, the offset is held between
    // view size minus content size and zero. With 800 x 600 that is -400 to 0 across and -300 to 0
    // down, so (50, -20) becomes (0, -20). On an axis where the content is smaller it is centred:
    // (400 - 200) / 2 = 100.
    const struct
    {
        QPointF offset;
        QSizeF content;
        QPointF clamped;
    } cases[] = {
        {{0, 0}, {400, 300}, {0, 0}},          // fitted: in place
        {{50, -20}, {800, 600}, {0, -20}},     // zoomed: no gap on the left
        {{-900, -900}, {800, 600}, {-400, -300}}, // nor on the right or at the bottom
        {{-50, -50}, {200, 600}, {100, -50}},  // narrower than the view: centred across
    };
    for (const auto &c : cases)
        EXPECT_EQ(ImZoomPanView::clampedOffset(c.offset, c.content, QSizeF(400, 300)), c.clamped);
}

TEST(ImZoomPanViewTest, WheelDragAndDoubleClickZoomAndPanAboutThePointer)
{
    QWidget window;
    auto *content = new QWidget;
    // On the stack with `window` as its parent, so it must be declared after the window: it is
    // then destroyed first and removes itself from the parent, which would otherwise delete it.
    ImZoomPanView view(content, &window);
    view.setGeometry(0, 0, 400, 300);
    window.show();

    // A notch up zooms about the pointer: the content point under it stays there.
    QWheelEvent notch(QPointF(100, 100), view.mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &notch);
    EXPECT_NEAR(view.scale(), 1.2, 1e-9);
    // The pointer is at 100 and the scale goes from 1 to 1.2, so the offset becomes 100 - 120 =
    // -20, and the 400 x 300 content grows to 480 x 360.
    EXPECT_NEAR(view.offset().x(), 100 - 100 * 1.2, 1e-9);
    EXPECT_EQ(content->geometry(), QRect(-20, -20, 480, 360));

    // A drag pans, within the content.
    vt::drag(&view, QPoint(200, 150), QPoint(15, 10));
    // From (-20, -20) the drag by (15, 10) leads to (-5, -10), which is within the allowed range
    // and so is not clamped.
    EXPECT_EQ(view.offset(), QPointF(-5, -10));
    vt::drag(&view, QPoint(200, 150), QPoint(300, 300));
    // A move by 300 both ways would open a gap at the left and the top, so the offset stops at
    // zero.
    EXPECT_EQ(view.offset(), QPointF(0, 0));

    // Many notches stop at the largest scale; a double click goes back to the fitted picture, another
    // zooms in about the click.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::sendEvent(&view, &notch);
    // The comparison is exact: the scale has to land on the limit itself and not just below it,
    // whatever the last step would have added.
    EXPECT_EQ(view.scale(), ImZoomPanView::kMaxScale);
    vt::sendMouse(&view, QEvent::MouseButtonDblClick, QPoint(50, 50));
    EXPECT_EQ(view.scale(), 1.0);
    EXPECT_EQ(content->geometry(), QRect(0, 0, 400, 300));
    // Zooming about the view's corner keeps that corner fixed, so the offset stays zero at the
    // larger scale.
    vt::sendMouse(&view, QEvent::MouseButtonDblClick, QPoint(0, 0));
    EXPECT_EQ(view.scale(), ImZoomPanView::kDoubleClickScale);
    EXPECT_EQ(view.offset(), QPointF(0, 0));

    // Fitted, a drag moves nothing.
    view.resetZoom();
    // At scale 1 the content is exactly as large as the view, so the allowed range shrinks to zero
    // and the drag is clamped away.
    vt::drag(&view, QPoint(200, 150), QPoint(40, 40));
    EXPECT_EQ(content->geometry(), QRect(0, 0, 400, 300));
}

TEST_F(ImMediaViewsTest, TheViewerDecodesALargePictureAtTheSizeShownAndClosesWithEscape)
{
    QImage big(6000, 4000, QImage::Format_RGB32);
    big.fill(QColor(0x33, 0x66, 0x99));
    const QString pictureUrl = url(u"/media/im/big.jpg"_s);
    loader->pictures.insert(pictureUrl, encoded(big, "jpg", 80));

    bool closed = false;
    // The task runs up to its first wait as soon as it is called, so the viewer is already the top
    // content on the next line. It is kept in a variable because the test goes on working with the
    // open viewer.
    auto watching = markWhenDone(ImFullscreenImageViewer::open(context->host.get(), container(), pictureUrl), closed);
    auto *viewer = top<ImFullscreenImageViewer>();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->geometry().size(), QSize(414, 736));
    ASSERT_TRUE(vt::waitUntil([&] { return viewer->image()->state() == design::NetworkImage::State::loaded; }, 30'000));
    // naturalSize() gives the size of the source, while image() holds what was decoded; the
    // difference between the two shows the reduced decoding.
    EXPECT_EQ(viewer->image()->naturalSize(), QSize(6000, 4000));
    const qreal dpr = viewer->devicePixelRatioF();
    // A 3:2 picture in a 414 x 736 view is limited by the width, so it is shown 414 logical pixels
    // wide and 276 high. The bound is that width in device pixels, plus one for rounding.
    EXPECT_LE(viewer->image()->image().width(), int(414 * dpr) + 1);

    // Zoomed in, the picture is decoded again, larger but never above its own size.
    vt::sendMouse(viewer->zoomView(), QEvent::MouseButtonDblClick, QPoint(207, 368));
    EXPECT_EQ(viewer->zoomView()->scale(), ImZoomPanView::kDoubleClickScale);
    // The scale changes at once but the new decoding takes time, hence the wait. More than twice
    // the fitted width cannot be the first image, which was at most one pixel over it.
    EXPECT_TRUE(vt::waitUntil([&] { return viewer->image()->image().width() > int(414 * dpr * 2); }, 30'000));
    EXPECT_LE(viewer->image()->image().width(), 6000);

    pressEscape();
    EXPECT_TRUE(vt::waitUntil([&] { return closed; }));
    EXPECT_EQ(modals->count(), 0);
}

// A bitmap whose header claims 8000 x 8000 pixels of 32 bits (244 MiB) over a few bytes of data: its format
// cannot be decoded scaled, so only the allocation limit stands between it and the memory.
QByteArray hostileBitmap()
{
    QByteArray bmp;
    // BMP fields are little-endian, so the value is converted before its bytes are copied.
    // Appending field by field also avoids struct padding.
    const auto u16 = [&](quint16 v) { v = qToLittleEndian(v); bmp.append(reinterpret_cast<const char *>(&v), 2); };
    const auto u32 = [&](quint32 v) { v = qToLittleEndian(v); bmp.append(reinterpret_cast<const char *>(&v), 4); };
    bmp.append("BM");
    // The file header takes 14 bytes and the info header below 40, so the pixel data starts at 54,
    // and the stated file size of 54 + 64 matches the bytes really present.
    u32(54 + 64); u16(0); u16(0); u32(54);
    u32(40); u32(8000); u32(8000); u16(1); u16(32); u32(0); u32(0); u32(2835); u32(2835); u32(0); u32(0);
    bmp.append(64, '\x7f');
    return bmp;
}

TEST_F(ImMediaViewsTest, APictureBeyondTheAllocationLimitFailsAndTheCloseButtonCloses)
{
    const QString hostileUrl = url(u"/media/im/hostile.bmp"_s);
    loader->pictures.insert(hostileUrl, hostileBitmap());

    auto viewing = ImFullscreenImageViewer::open(context->host.get(), container(), hostileUrl);
    auto *viewer = top<ImFullscreenImageViewer>();
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(vt::waitUntil([&] { return viewer->image()->state() == design::NetworkImage::State::failed; }, 30'000));
    vt::clickButton(viewer->closeButton());
    // Waiting for the task shows that open() finishes once the button closes the viewer, and not
    // merely that the modal is gone.
    vt::waitFor(std::move(viewing));
    EXPECT_EQ(modals->count(), 0);
}

TEST_F(ImMediaViewsTest, TheViewerSavesThePictureUnderItsNameOrImageJpg)
{
    serve(u"/media/im/photo.png"_s, u"photo-bytes"_s);
    serve(u"/media/im/picture"_s, u"picture-bytes"_s);
    // The first URL ends in a name with an extension, which is kept; "picture" has none, so the
    // file becomes "image.jpg".
    for (const QString &path : {u"/media/im/photo.png"_s, u"/media/im/picture"_s}) {
        auto viewing = ImFullscreenImageViewer::open(context->host.get(), container(), url(path));
        auto *viewer = top<ImFullscreenImageViewer>();
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->saveButton()->toolTip(), u"保存到本机"_s);
        // The folder keeps the files of earlier rounds, so a new save is recognised by growth and
        // not by a fixed count.
        const qsizetype before = saved().size();
        vt::clickButton(viewer->saveButton());
        ASSERT_TRUE(vt::waitUntil([&] { return saved().size() > before; }, 10'000));
        // The notice can follow the file with a delay, so it is waited for separately.
        EXPECT_TRUE(vt::waitUntil([&] { return notice().startsWith(u"已保存："_s); })) << notice().toStdString();
        vt::clickButton(viewer->closeButton());
        vt::waitFor(std::move(viewing));
    }
    EXPECT_EQ(saved(), (QStringList{prefix() + u"image.jpg"_s, prefix() + u"photo.png"_s}));
}

TEST_F(ImMediaViewsTest, AVideoThatCannotBeOpenedOffersToSaveItOrOpenItInTheBrowser)
{
    serve(u"/media/im/clip"_s, u"clip-bytes"_s);
    const QString clipUrl = url(u"/media/im/clip"_s);
    // Two ways to the same failure content: without a service no player can be made, and with one
    // the player exists but its initialize throws.
    const struct
    {
        const char *name;
        bool service;
        bool refuse;
    } cases[] = {{"no video service", false, false}, {"the player refuses", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        videoService = c.service ? &video : nullptr;
        // Without this the provider could go on returning the service it gave out before, and the
        // change to `videoService` would have no effect.
        container().invalidate(platform::videoPlaybackPluginProvider);
        video.log->refuse = c.refuse;
        auto showing = showImVideoPlaybackDialog(context->host.get(), container(), clipUrl);
        auto *dialog = top<ImVideoPlaybackDialog>();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(vt::waitUntil([&] { return dialog->stage() == ImVideoPlaybackDialog::Stage::failed; }));
        EXPECT_FALSE(video.log->calls.contains(u"play"_s));

        // "保存视频" keeps the dialog open; "浏览器打开" hands the URL over and closes it.
        const qsizetype before = saved().size();
        vt::clickButton(dialog->findChild<QAbstractButton *>(u"imVideoSave"_s));
        ASSERT_TRUE(vt::waitUntil([&] { return saved().size() > before; }, 10'000));
        EXPECT_TRUE(vt::waitUntil([&] { return notice().startsWith(u"已保存："_s); }));
        EXPECT_EQ(modals->count(), 1);
        vt::clickButton(dialog->findChild<QAbstractButton *>(u"imVideoOpenInBrowser"_s));
        vt::waitFor(std::move(showing));
        // Taking the entry out leaves the list empty for the next row.
        EXPECT_EQ(opener.opened.takeLast(), QUrl(clipUrl).toString());
        EXPECT_EQ(modals->count(), 0);
    }
    // The URL's last part has no extension, so both rounds save as "video.mp4" and the second gets
    // " (1)". It is listed first because a space sorts before a dot.
    EXPECT_EQ(saved(), (QStringList{prefix() + u"video (1).mp4"_s, prefix() + u"video.mp4"_s}));
    // The log covers both rows, but the one without a service makes no player, so a single
    // initialize and a single dispose are expected.
    EXPECT_EQ(video.log->calls, (QStringList{u"initialize "_s + clipUrl, u"dispose"_s}));
}

TEST_F(ImMediaViewsTest, AVideoPlaysUntilTheDialogClosesWhichDisposesThePlayer)
{
    const QString clipUrl = url(u"/media/im/clip.mp4"_s);
    auto showing = showImVideoPlaybackDialog(context->host.get(), container(), clipUrl);
    auto *dialog = top<ImVideoPlaybackDialog>();
    ASSERT_TRUE(vt::waitUntil([&] { return dialog->stage() == ImVideoPlaybackDialog::Stage::playing; }));
    EXPECT_EQ(video.log->calls, (QStringList{u"initialize "_s + clipUrl, u"play"_s}));

    // A failure while it plays turns the dialog into its failure content.
    video.last->callbacks.failed(u"stream ended"_s);
    EXPECT_EQ(dialog->stage(), ImVideoPlaybackDialog::Stage::failed);
    pressEscape();
    vt::waitFor(std::move(showing));
    EXPECT_EQ(video.log->calls.last(), u"dispose"_s);

    // Closed while the video still opens: the player goes at once and never plays.
    video.log->calls.clear();
    // With the gate closed, initialize stays suspended and the dialog cannot reach its playing
    // stage.
    video.log->gate.open = false;
    auto again = showImVideoPlaybackDialog(context->host.get(), container(), clipUrl);
    // Checked without a wait: the player must be asked to open before the dialog function first
    // gives control back.
    EXPECT_EQ(video.log->calls, QStringList{u"initialize "_s + clipUrl});
    pressEscape();
    vt::waitFor(std::move(again));
    EXPECT_EQ(video.log->calls.last(), u"dispose"_s);
    // Resumes initialize after its player is gone. Events are then flushed so that a late
    // continuation gets its chance to call play before the log is checked.
    video.log->gate.release();
    vt::flushEvents();
    EXPECT_FALSE(video.log->calls.contains(u"play"_s));
}

TEST_F(ImMediaViewsTest, TheFileSheetCopiesOpensAndSaves)
{
    serve(u"/media/im/合同.pdf"_s, u"contract"_s);
    serve(u"/media/im/download"_s, u"report"_s);
    // The escapes are the UTF-8 bytes of "合同", so this URL names the file that was served above
    // under its decoded path.
    const QString contractUrl = url(u"/media/im/%E5%90%88%E5%90%8C.pdf"_s);
    // Opens the sheet, checks that it offers exactly the three entries in order, clicks the wanted
    // one and waits until the sheet's task ends.
    const auto choose = [&](const QString &fileName, const QString &fileUrl, const QString &entry) {
        auto acting = showImFileActionsBottomSheet(context->host.get(), fileName, container(), fileUrl);
        QWidget *sheet = modals->topContent();
        EXPECT_TRUE(sheet);
        QStringList titles;
        kit::Tile *chosen = nullptr;
        for (kit::Tile *tile : sheet->findChildren<kit::Tile *>()) {
            titles.append(tile->title());
            if (tile->title() == entry)
                chosen = tile;
        }
        EXPECT_EQ(titles, (QStringList{u"复制链接"_s, u"在浏览器中打开"_s, u"保存到本机"_s}));
        EXPECT_TRUE(chosen);
        vt::clickButton(chosen);
        vt::waitFor(std::move(acting));
    };

    choose(u"合同.pdf"_s, contractUrl, u"复制链接"_s);
    // The link is copied as it was given, with its escapes, unlike the opener's record, which is
    // compared in QUrl's string form.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), contractUrl);
    EXPECT_EQ(notice(), u"链接已复制"_s);

    // The opener still records the URL but answers false, which leads to the failure notice.
    opener.opens = false;
    choose(u"合同.pdf"_s, contractUrl, u"在浏览器中打开"_s);
    EXPECT_EQ(opener.opened, QStringList{QUrl(contractUrl).toString()});
    EXPECT_EQ(notice(), u"无法打开链接"_s);

    // The decoded name in the URL wins when it has an extension; else the message's name.
    choose(u"ignored.pdf"_s, contractUrl, u"保存到本机"_s);
    ASSERT_TRUE(vt::waitUntil([&] { return saved().size() == 1; }, 10'000));
    // The query is not part of the file name, and "download" has no extension, so the message's
    // own name "report" is used.
    choose(u"report"_s, url(u"/media/im/download"_s) + u"?id=7"_s, u"保存到本机"_s);
    ASSERT_TRUE(vt::waitUntil([&] { return saved().size() == 2; }, 10'000));
    EXPECT_EQ(saved(), (QStringList{prefix() + u"report"_s, prefix() + u"合同.pdf"_s}));
}

} // namespace
} // namespace velmora::im::im_media_views_test
