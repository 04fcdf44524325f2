// The group album against the local test service, signed in as members of the seeded group 103 (owner
// alice, admin bob, member carol): what it lists and in what order, what each viewer is offered, setting
// and clearing the cover as the service stores it, failures, taps, and how the cells fetch their pictures
// (lazily, at their size, given up when scrolled away, the bearer only to the service's own origin).

#include "features/screens/screens_harness.h"

#include "core/async/fire_and_forget.h"
#include "core/platform/file_selection_plugin.h"
#include "core/network/api_client.h"
#include "core/platform/platform_providers.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/network_image.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/utils/image_cache.h"
#include "screen_kit/placeholder_panes.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"
#include "features/im/groups/im_group_album_page.h"
#include "features/im/groups/im_group_album_view.h"
#include "features/im/screens/im_fullscreen_image_viewer.h"
#include "features/im/screens/im_video_playback_dialog.h"
#include "support/test_service_suite.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im {
namespace {

const QString kAlbum = u"/im/chat/103/group-manage/album?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84"_s;
const QString kGroupPath = u"/im/conversations/103/group"_s;

// Hands over one picked file.
class AlbumFakePicker : public QObject, public platform::FileSelectionPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::FileSelectionPlugin)
public:
    QCoro::Task<QList<platform::SelectedFile>> openFiles(QString, QStringList, bool) override
    {
        co_return QList<platform::SelectedFile>{{path, QFileInfo(path).fileName()}};
    }
    QString path;
};

QString json(const QJsonObject &object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

class ImGroupAlbumPageTest : public vt::TestServiceSuite
{
protected:
    void SetUp() override
    {
        vt::TestServiceSuite::SetUp();
        design::ImageCache::instance().clear(); // URLs of earlier tests name other pictures now
    }

    static QString tokenOf(const vt::SeedUser &user)
    {
        return vt::waitFor(service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
    }
    static vt::ScreensOptions as(const QString &accessToken)
    {
        vt::ScreensOptions options;
        options.secureValues.insert(u"access_token"_s, accessToken);
        options.configure = [](state::ProviderContainer &container) {
            // No player: a video opens its dialog, which says it cannot play.
            container.overrideWith(platform::videoPlaybackPluginProvider,
                                   state::Provider<platform::VideoPlaybackPlugin *>(
                                       [](state::Ref) -> platform::VideoPlaybackPlugin * { return nullptr; }));
        };
        return options;
    }
    static QJsonObject group(const vt::SeedUser &user)
    {
        return vt::waitFor(service->callAs(tokenOf(user), "GET", kGroupPath)).toObject();
    }
    static void setCover(const QString &url)
    {
        vt::waitFor(service->callAs(tokenOf(vt::kAlice), "PATCH", kGroupPath, {{"album_cover_url", url}}));
    }
    // Pushes every message the page held so far out of the current page (the newest 50).
    static void pushOlderMessagesOut() { vt::waitFor(service->appendImMessages(vt::kDave.id, 103, 50, u"消息 %1"_s)); }
    static qint64 send(const QString &type, const QJsonObject &content)
    {
        return qint64(vt::waitFor(service->sendImMessageAs(vt::kBob.id, 103, json(content), type)).value("id").toDouble());
    }
    static QList<QJsonObject> requestsTo(const QString &path, const QByteArray &method)
    {
        QList<QJsonObject> bodies;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
            if (request.path == path && request.method == method)
                bodies.append(QJsonDocument::fromJson(request.body).object());
        }
        return bodies;
    }

    // A picture of `size` in a colour of its own, uploaded through the signed-in client: its service URL.
    static QString upload(vt::ScreensHarness &h, QSize size, QColor colour)
    {
        QTemporaryDir folder;
        QImage picture(size, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient fill(0, 0, size.width(), size.height());
        fill.setColorAt(0, colour);
        fill.setColorAt(1, colour.darker(170));
        painter.fillRect(picture.rect(), fill);
        painter.end();
        const QString path = folder.filePath(u"p.png"_s);
        EXPECT_TRUE(picture.save(path));
        const ImRepository repository = h.container().read(imRepositoryProvider);
        return vt::waitFor(repository.uploadImAttachment({path, u"p.png"_s})).url;
    }

    static ImGroupAlbumPage *openAlbum(vt::ScreensHarness &h, const QString &location = kAlbum)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !h.routeName().isEmpty() && h.routeName() != u"splash"_s; }, 5000));
        async::fireAndForget(h.router().push(location), "test");
        EXPECT_TRUE(h.waitForRoute(u"imGroupAlbum"_s));
        auto *page = h.pageAs<ImGroupAlbumPage>();
        EXPECT_TRUE(page && QTest::qWaitFor([page] { return !page->countLine().isEmpty(); }, 5000));
        return page;
    }
    // Waits until the group has loaded (the owner's menu shows, or what a member is shown settles).
    static void waitForGroup(vt::ScreensHarness &h)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !h.container().read(imGroupDetailProvider(103)).isLoading(); }, 5000));
        vt::ScreensHarness::settle();
    }
    static QStringList cellNames(ImGroupAlbumPage *page)
    {
        QStringList names;
        for (QWidget *cell : page->albumView()->cells())
            names.append(cell->objectName());
        return names;
    }
    static QWidget *sheetEntry(vt::ScreensHarness &h, const QString &title)
    {
        design::ModalHost *host = h.app()->modalHost();
        EXPECT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 3000));
        return host->topContent() ? host->topContent()->findChild<QWidget *>(u"sheetEntry:"_s + title) : nullptr;
    }
    static QStringList menuEntries(vt::ScreensHarness &h, ImGroupAlbumPage *page)
    {
        h.click(page->moreButton());
        design::ModalHost *host = h.app()->modalHost();
        EXPECT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 3000));
        QStringList titles;
        for (QWidget *entry : host->topContent()->findChildren<QWidget *>()) {
            if (entry->objectName().startsWith(u"sheetEntry:"_s))
                titles.append(entry->objectName().mid(11));
        }
        host->closeTop();
        EXPECT_TRUE(QTest::qWaitFor([host] { return host->count() == 0; }, 3000));
        return titles;
    }
    static design::NetworkImage *cellImage(QWidget *cell)
    {
        return cell->findChild<design::NetworkImage *>(u"albumCellImage"_s);
    }
};

// Only the pictures and videos of the current message page, newest first, whatever the case of their
// type; the count in the bar is the number of cells. The tool row of the management page leads here.
TEST_F(ImGroupAlbumPageTest, ListsThePicturesAndVideosOfTheCurrentPageNewestFirst)
{
    qint64 seededImage = 0;
    for (const QJsonObject &stored : vt::waitFor(service->storedImMessages(103))) {
        if (stored.value("content_type").toString() == u"image"_s)
            seededImage = stored.value("id").toInteger();
    }
    ASSERT_GT(seededImage, 0);
    pushOlderMessagesOut();
    vt::ScreensHarness h(*service, as(tokenOf(vt::kCarol)));
    const QString picture = upload(h, {300, 200}, QColor(0x42, 0x85, 0xF4));
    const qint64 image = send(u"image"_s, {{"url", picture}});
    const qint64 text = send(u"text"_s, {});
    const qint64 video = send(u"VIDEO"_s, {{"url", u"/media/im/clip.mp4"_s}, {"thumbnail_url", picture}});
    const qint64 capitalImage = send(u"Image"_s, {{"url", picture}});
    send(u"file"_s, {{"url", u"/media/im/a.pdf"_s}, {"name", u"a.pdf"_s}});
    ASSERT_GT(text, image);

    async::fireAndForget(h.router().push(u"/im/chat/103/group-manage?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84"_s), "test");
    ASSERT_TRUE(h.waitForRoute(u"imGroupManage"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.page()->findChild<QWidget *>(u"groupAlbum"_s) != nullptr; }, 5000));
    h.click(h.page()->findChild<QWidget *>(u"groupAlbum"_s));
    ASSERT_TRUE(h.waitForRoute(u"imGroupAlbum"_s));
    auto *page = h.pageAs<ImGroupAlbumPage>();
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->countLine().isEmpty(); }, 5000));

    const QStringList expected = {u"albumCell:"_s + QString::number(capitalImage), u"albumCell:"_s + QString::number(video),
                                  u"albumCell:"_s + QString::number(image)};
    EXPECT_EQ(cellNames(page), expected);
    EXPECT_FALSE(cellNames(page).contains(u"albumCell:"_s + QString::number(seededImage))) << "not on the current page";
    EXPECT_EQ(page->countLine(), u"共 3 项 · 产品讨论组"_s);
    EXPECT_EQ(page->albumView()->cells().size(), 3);
    // A new picture in the chat shows once the messages load again.
    const qint64 later = send(u"image"_s, {{"url", picture}});
    h.container().invalidate(imMessagesProvider(103));
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->albumView()->cells().size() == 4; }, 5000));
    EXPECT_EQ(cellNames(page).first(), u"albumCell:"_s + QString::number(later));
    EXPECT_EQ(page->countLine(), u"共 4 项 · 产品讨论组"_s);
}

// The owner alone has the menu, the strip without a cover and the owner's empty text; an admin counts as
// a member; "清除相册封面" is offered only while there is a cover.
TEST_F(ImGroupAlbumPageTest, TheOwnerIsOfferedTheCoverAndOthersSeeIt)
{
    pushOlderMessagesOut();
    struct Case
    {
        const char *who;
        vt::SeedUser user;
        bool cover;
        bool menu;
        bool strip;
        bool chip;
        QString empty;
        QStringList entries;
    };
    const QString ownerText = u"群主可通过右上角菜单上传群相册封面"_s;
    const QString memberText = u"群内发送的图片与视频会出现在这里"_s;
    const Case cases[] = {
        {"owner without a cover", vt::kAlice, false, true, true, false, ownerText, {u"上传/更换相册封面"_s}},
        {"owner with a cover", vt::kAlice, true, true, true, true, ownerText, {u"上传/更换相册封面"_s, u"清除相册封面"_s}},
        {"admin without a cover", vt::kBob, false, false, false, false, memberText, {}},
        {"admin with a cover", vt::kBob, true, false, true, false, memberText, {}},
        {"member without a cover", vt::kCarol, false, false, false, false, memberText, {}},
        {"member with a cover", vt::kCarol, true, false, true, false, memberText, {}},
    };
    for (const Case &c : cases) {
        setCover(c.cover ? u"/media/seed/1.png"_s : QString());
        vt::ScreensHarness h(*service, as(tokenOf(c.user)));
        ImGroupAlbumPage *page = openAlbum(h);
        ASSERT_NE(page, nullptr) << c.who;
        waitForGroup(h);
        EXPECT_EQ(page->moreButton()->isVisibleTo(page), c.menu) << c.who;
        QWidget *strip = page->albumView()->coverStrip();
        EXPECT_EQ(strip != nullptr, c.strip) << c.who;
        EXPECT_EQ(strip && strip->findChild<QWidget *>(u"albumCoverChange"_s), c.chip) << c.who;
        QWidget *empty = page->albumView()->emptyPane();
        ASSERT_NE(empty, nullptr) << c.who;
        auto *pane = qobject_cast<kit::PlaceholderPane *>(empty);
        ASSERT_TRUE(pane && pane->messageLabel()) << c.who;
        EXPECT_EQ(pane->messageLabel()->text(), c.empty) << c.who;
        EXPECT_EQ(page->countLine(), u"共 0 项 · 产品讨论组"_s) << c.who;
        if (c.menu) {
            EXPECT_EQ(menuEntries(h, page), c.entries) << c.who;
        }
    }
}

// While the group is still loading or failed to load, the media are listed without strip or menu.
TEST_F(ImGroupAlbumPageTest, WithoutTheGroupTheMediaAreStillListed)
{
    setCover(u"/media/seed/1.png"_s);
    vt::waitFor(service->addRule([] {
        vt::ServiceRule rule;
        rule.path = kGroupPath;
        rule.method = "GET";
        rule.status = 500;
        rule.body = QJsonObject{{"message", "服务繁忙"}};
        return rule;
    }()));
    vt::ScreensHarness h(*service, as(tokenOf(vt::kAlice)));
    ImGroupAlbumPage *page = openAlbum(h);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.container().read(imGroupDetailProvider(103)).hasError(); }, 5000));
    vt::ScreensHarness::settle();
    EXPECT_EQ(page->albumView()->cells().size(), 1) << "the seeded picture";
    EXPECT_EQ(page->albumView()->coverStrip(), nullptr);
    EXPECT_FALSE(page->moreButton()->isVisibleTo(page));
}

// The owner's upload goes up at 1920 pixels at most and the group's "album_cover_url" becomes its URL;
// clearing sends an empty value. A barrier covers the page meanwhile.
//
// Also leaves a picture of the album as its owner sees it in $VELMORA_SCREENSHOT_DIR when that is set;
// under Xvfb with the xcb platform it is what the X server shows (docs/screenshots/im/group-album-owner-zh.png):
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb VELMORA_SCREENSHOT_DIR=<dir>
//       build/tests/features/im/groups/im_group_album_page_test --gtest_filter=*SetsTheCover*
TEST_F(ImGroupAlbumPageTest, AnUploadSetsTheCoverAndClearingEmptiesIt)
{
    QTemporaryDir folder;
    QImage big(3000, 1500, QImage::Format_RGB32);
    big.fill(QColor(0x2E, 0x7D, 0x32));
    AlbumFakePicker picker;
    picker.path = folder.filePath(u"团建.png"_s);
    ASSERT_TRUE(big.save(picker.path));
    vt::ScreensHarness h(*service, as(tokenOf(vt::kAlice)));
    h.registry.add(QString(platform::kFileSelectionPlugin), &picker);
    const QColor colours[] = {QColor(0xEF, 0x53, 0x50), QColor(0xFF, 0xB3, 0x00), QColor(0x42, 0xA5, 0xF5),
                              QColor(0xAB, 0x47, 0xBC), QColor(0x26, 0xA6, 0x9A)};
    for (const QColor &colour : colours)
        send(u"image"_s, {{"url", upload(h, {480, 480}, colour)}});
    send(u"video"_s, {{"url", u"/media/im/clip.mp4"_s}});
    ImGroupAlbumPage *page = openAlbum(h);
    ASSERT_NE(page, nullptr);
    waitForGroup(h);
    ASSERT_TRUE(page->moreButton()->isVisibleTo(page));

    vt::waitFor(service->clearRequests());
    vt::waitFor(service->addRule([] {
        vt::ServiceRule rule;
        rule.path = kGroupPath;
        rule.method = "PATCH";
        rule.delay = std::chrono::milliseconds(600);
        rule.times = 1;
        return rule;
    }()));
    qsizetype before = h.notices.size();
    h.click(page->moreButton());
    h.click(sheetEntry(h, u"上传/更换相册封面"_s));
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->isBusy(); }, 5000));
    QWidget *barrier = page->findChild<QWidget *>(u"albumBusy"_s);
    ASSERT_NE(barrier, nullptr);
    EXPECT_TRUE(barrier->isVisible());
    EXPECT_EQ(barrier->geometry(), page->rect());
    QWidget *hit = page->childAt(page->moreButton()->mapTo(page, page->moreButton()->rect().center()));
    EXPECT_TRUE(hit == barrier || barrier->isAncestorOf(hit)) << "the barrier takes the touches";
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"相册封面已更新"_s);
    EXPECT_FALSE(page->isBusy());

    QByteArray uploaded;
    for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
        if (request.path == u"/im/attachments"_s)
            uploaded = request.body;
    }
    EXPECT_TRUE(uploaded.contains("filename=\"团建.jpg\""));
    const qsizetype jpeg = uploaded.indexOf("\xFF\xD8\xFF");
    ASSERT_GE(jpeg, 0);
    EXPECT_EQ(QImage::fromData(uploaded.mid(jpeg), "JPEG").size(), QSize(1920, 960));
    const QList<QJsonObject> patches = requestsTo(kGroupPath, "PATCH");
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches.first().keys(), QStringList{u"album_cover_url"_s});
    const QString stored = group(vt::kCarol).value("album_cover_url").toString();
    EXPECT_TRUE(stored.contains(u"/media/im/"_s)) << stored.toStdString();
    EXPECT_EQ(patches.first().value("album_cover_url").toString(), stored);
    // The group loads again and the strip shows the new cover.
    ASSERT_TRUE(QTest::qWaitFor([page] {
        QWidget *strip = page->albumView()->coverStrip();
        auto *cover = strip ? strip->findChild<design::NetworkImage *>(u"albumCoverImage"_s) : nullptr;
        return cover && cover->state() == design::NetworkImage::State::loaded;
    }, 5000));
    EXPECT_NE(page->albumView()->coverStrip()->findChild<QWidget *>(u"albumCoverChange"_s), nullptr);

    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(QTest::qWaitFor([page] {
            for (QWidget *cell : page->albumView()->cells()) {
                auto *image = cellImage(cell);
                if (image && image->state() == design::NetworkImage::State::loading)
                    return false;
            }
            return true;
        }, 5000));
        QTest::qWait(500); // the last paint
        QWidget *window = h.entry->window();
        QPixmap shot = QGuiApplication::platformName() == u"xcb"_s ? window->screen()->grabWindow(window->winId())
                                                                    : window->grab();
        ASSERT_TRUE(shot.save(QDir(dir).filePath(u"group-album-owner-zh.png"_s)));
    }

    vt::waitFor(service->clearRequests());
    before = h.notices.size();
    h.click(page->moreButton());
    h.click(sheetEntry(h, u"清除相册封面"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"已清除相册封面"_s);
    EXPECT_EQ(requestsTo(kGroupPath, "PATCH"), QList<QJsonObject>{QJsonObject({{"album_cover_url", ""}})});
    EXPECT_EQ(group(vt::kCarol).value("album_cover_url").toString(), QString());
    ASSERT_TRUE(QTest::qWaitFor([page] {
        QWidget *strip = page->albumView()->coverStrip();
        return strip && !strip->findChild<QWidget *>(u"albumCoverImage"_s);
    }, 5000)) << "the owner's strip invites an upload again";
}

// A refused upload or patch says to try again and leaves the cover as it was; so does a picture that
// cannot be read.
TEST_F(ImGroupAlbumPageTest, FailuresSayTryAgainAndKeepTheCover)
{
    setCover(u"/media/seed/1.png"_s);
    QTemporaryDir folder;
    AlbumFakePicker picker;
    vt::ScreensHarness h(*service, as(tokenOf(vt::kAlice)));
    h.registry.add(QString(platform::kFileSelectionPlugin), &picker);
    ImGroupAlbumPage *page = openAlbum(h);
    ASSERT_NE(page, nullptr);
    waitForGroup(h);
    const QString good = folder.filePath(u"good.png"_s);
    QImage(64, 64, QImage::Format_RGB32).save(good);
    const QString junk = folder.filePath(u"junk.png"_s);
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    struct Case
    {
        const char *what;
        QString pick;
        QString failingPath;
        QByteArray failingMethod;
        QString entry;
        QString notice;
    };
    const Case cases[] = {
        {"upload refused", good, u"/im/attachments"_s, "POST", u"上传/更换相册封面"_s, u"上传失败，请重试"_s},
        {"patch refused", good, kGroupPath, "PATCH", u"上传/更换相册封面"_s, u"上传失败，请重试"_s},
        {"unreadable picture", junk, QString(), {}, u"上传/更换相册封面"_s, u"上传失败，请重试"_s},
        {"clearing refused", good, kGroupPath, "PATCH", u"清除相册封面"_s, u"清除失败，请重试"_s},
    };
    for (const Case &c : cases) {
        picker.path = c.pick;
        vt::waitFor(service->clearRules());
        if (!c.failingPath.isEmpty()) {
            vt::ServiceRule rule;
            rule.path = c.failingPath;
            rule.method = c.failingMethod;
            rule.status = 500;
            rule.body = QJsonObject{{"message", "服务繁忙"}};
            vt::waitFor(service->addRule(rule));
        }
        const qsizetype before = h.notices.size();
        h.click(page->moreButton());
        h.click(sheetEntry(h, c.entry));
        ASSERT_TRUE(h.waitForNotice(before)) << c.what;
        EXPECT_EQ(h.lastNotice(), c.notice) << c.what;
        EXPECT_FALSE(page->isBusy()) << c.what;
        EXPECT_FALSE(page->findChild<QWidget *>(u"albumBusy"_s)->isVisible()) << c.what;
        EXPECT_EQ(group(vt::kCarol).value("album_cover_url").toString(), u"/media/seed/1.png"_s) << c.what;
    }
}

// A picture opens full screen, a video in its dialog (also one without a poster, which shows the video
// placeholder and the play button), and a message without a usable URL says it cannot be opened.
TEST_F(ImGroupAlbumPageTest, TapsOpenTheViewerOrTheVideoOrSaySo)
{
    pushOlderMessagesOut();
    const qint64 picture = send(u"image"_s, {{"url", u"/media/seed/1.png"_s}});
    const qint64 video = send(u"video"_s, {{"url", u"/media/im/clip.mp4"_s}});
    const qint64 unusable = send(u"image"_s, {{"url", u"file:///etc/passwd"_s}});
    vt::ScreensHarness h(*service, as(tokenOf(vt::kCarol)));
    ImGroupAlbumPage *page = openAlbum(h);
    ASSERT_NE(page, nullptr);
    const auto cell = [page](qint64 id) { return page->albumView()->findChild<QWidget *>(u"albumCell:"_s + QString::number(id)); };
    ASSERT_NE(cell(video), nullptr);
    EXPECT_NE(cell(video)->findChild<QWidget *>(u"albumPlayOverlay"_s), nullptr);
    EXPECT_EQ(cellImage(cell(video)), nullptr) << "no poster to fetch";
    EXPECT_EQ(cell(unusable)->findChild<QWidget *>(u"albumPlayOverlay"_s), nullptr);
    EXPECT_EQ(cellImage(cell(unusable)), nullptr);

    design::ModalHost *host = h.app()->modalHost();
    struct Case
    {
        const char *what;
        qint64 id;
        QString opened; // the object name of what opens
    };
    const Case cases[] = {
        {"picture", picture, u"imFullscreenImageViewer"_s},
        {"video", video, u"imVideoPlaybackDialog"_s},
    };
    for (const Case &c : cases) {
        h.click(cell(c.id));
        ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 3000)) << c.what;
        QWidget *top = host->topContent();
        EXPECT_TRUE(top->objectName() == c.opened || top->findChild<QWidget *>(c.opened)) << c.what;
        host->closeTop();
        ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() == 0; }, 3000)) << c.what;
    }
    const qsizetype before = h.notices.size();
    h.click(cell(unusable));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"无法打开该条媒体"_s);
    EXPECT_EQ(host->count(), 0);
}

// Cells far below the visible part fetch nothing until they are scrolled near; a fetch still under way
// when its cell is scrolled away is given up; pictures are decoded at the cell's size.
TEST_F(ImGroupAlbumPageTest, CellsFetchLazilyAtTheirSizeAndGiveUpWhenScrolledAway)
{
    pushOlderMessagesOut();
    vt::ScreensHarness h(*service, as(tokenOf(vt::kCarol)));
    const QString picture = upload(h, {1200, 1200}, QColor(0x5C, 0x6B, 0xC0));
    const QString slowPath = QUrl(picture).path();
    QList<qint64> ids;
    for (int i = 0; i < 45; ++i)
        ids.prepend(send(u"image"_s, {{"url", picture + u"?n="_s + QString::number(i)}}));
    ImGroupAlbumPage *page = openAlbum(h);
    ASSERT_NE(page, nullptr);
    ImGroupAlbumView *view = page->albumView();
    ASSERT_EQ(view->cells().size(), 45);
    QWidget *first = view->cells().first();
    QWidget *last = view->cells().last();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto *image = cellImage(first);
        return image && image->state() == design::NetworkImage::State::loaded;
    }, 5000));
    EXPECT_EQ(cellImage(last), nullptr) << "the last row is far below";
    int asked = 0;
    for (QWidget *cell : view->cells())
        asked += cellImage(cell) ? 1 : 0;
    EXPECT_LT(asked, 30);
    EXPECT_GT(asked, 0);
    const QImage decoded = cellImage(first)->image();
    const qreal ratio = first->devicePixelRatioF();
    // At about the cell's size (it may have been laid out a little wider at first), far below 1200.
    EXPECT_LE(decoded.width(), qCeil(first->width() * ratio * 1.25)) << decoded.width();
    QStringList fetched;
    for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
        if (request.path == slowPath)
            fetched.append(request.query);
    }
    EXPECT_FALSE(fetched.contains(u"n=0"_s)) << "the oldest picture was not asked for";

    // The oldest pictures come slowly; scrolling down asks for them, scrolling back up before they arrive
    // gives them up.
    vt::ServiceRule slow;
    slow.path = slowPath;
    slow.method = "GET";
    slow.delay = std::chrono::milliseconds(4000);
    vt::waitFor(service->addRule(slow));
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    ASSERT_NE(cellImage(last), nullptr);
    EXPECT_EQ(cellImage(last)->state(), design::NetworkImage::State::loading);
    view->verticalScrollBar()->setValue(0);
    EXPECT_EQ(cellImage(last), nullptr) << "given up";
    EXPECT_EQ(cellImage(first)->state(), design::NetworkImage::State::loaded) << "a shown picture stays";
}

// The bearer goes only to the service's own origin (the client's base URL); only http and https pictures
// are fetched.
TEST_F(ImGroupAlbumPageTest, TheBearerGoesOnlyToTheServicesOrigin)
{
    pushOlderMessagesOut();
    const QString token = tokenOf(vt::kCarol);
    vt::ScreensHarness h(*service, as(token));
    const QUrl origin(h.container().read(network::httpClientOptionsProvider).baseUrl);
    QUrl otherHost = origin; // the same service under another name: another origin
    otherHost.setHost(u"127.0.0.1"_s);
    ASSERT_NE(origin.host(), otherHost.host());
    struct Case
    {
        const char *what;
        QString url;
        QString query; // tells its request apart in the log
        bool fetched;
        bool bearer;
    };
    const Case cases[] = {
        {"service path", u"/media/seed/1.png?c=1"_s, u"c=1"_s, true, true},
        {"service URL", origin.toString() + u"/media/seed/1.png?c=2"_s, u"c=2"_s, true, true},
        {"another origin", otherHost.toString() + u"/media/seed/1.png?c=3"_s, u"c=3"_s, true, false},
        {"ftp", u"ftp://"_s + origin.host() + u':' + QString::number(origin.port()) + u"/media/seed/1.png?c=4"_s, u"c=4"_s, false, false},
        {"file", u"file:///media/seed/1.png?c=5"_s, u"c=5"_s, false, false},
    };
    for (const Case &c : cases)
        send(u"image"_s, {{"url", c.url}});
    ImGroupAlbumPage *page = openAlbum(h);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([page] {
        for (QWidget *cell : page->albumView()->cells()) {
            auto *image = cellImage(cell);
            if (image && image->state() == design::NetworkImage::State::loading)
                return false;
        }
        return true;
    }, 8000));
    const QList<vt::RecordedRequest> log = vt::waitFor(service->requests());
    for (const Case &c : cases) {
        const auto request = std::find_if(log.begin(), log.end(), [&](const vt::RecordedRequest &r) { return r.query == c.query; });
        ASSERT_EQ(request != log.end(), c.fetched) << c.what;
        if (c.fetched) {
            const std::optional<QByteArray> authorization = request->header("Authorization");
            EXPECT_EQ(authorization.has_value(), c.bearer) << c.what;
            if (c.bearer) {
                EXPECT_EQ(*authorization, "Bearer " + token.toUtf8()) << c.what;
            }
        }
    }
}

// A failed load says so with its reason; retry loads the messages again.
TEST_F(ImGroupAlbumPageTest, AFailedLoadRetries)
{
    vt::ServiceRule rule;
    rule.path = u"/im/messages"_s;
    rule.method = "GET";
    rule.status = 500;
    rule.body = QJsonObject{{"message", "服务繁忙"}};
    vt::waitFor(service->addRule(rule));
    vt::ScreensHarness h(*service, as(tokenOf(vt::kCarol)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !h.routeName().isEmpty() && h.routeName() != u"splash"_s; }, 5000));
    async::fireAndForget(h.router().push(kAlbum), "test");
    ASSERT_TRUE(h.waitForRoute(u"imGroupAlbum"_s));
    auto *page = h.pageAs<ImGroupAlbumPage>();
    kit::PlaceholderPane *error = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        error = page->findChild<kit::PlaceholderPane *>(u"albumLoadError"_s);
        return error && error->isVisible();
    }, 5000));
    EXPECT_FALSE(error->messageLabel()->text().isEmpty());
    EXPECT_TRUE(page->countLine().isEmpty());
    EXPECT_EQ(page->albumView()->coverStrip(), nullptr);
    vt::waitFor(service->clearRules());
    h.click(error->retryButton());
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->countLine().isEmpty(); }, 5000));
    EXPECT_TRUE(page->albumView()->isVisible());
}

} // namespace
} // namespace velmora::im

#include "im_group_album_page_test.moc"
