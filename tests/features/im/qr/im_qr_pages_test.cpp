// The my-QR-code page and the scan page in the whole client against the local test service, signed in
// as alice: the link and code shown, saving the code through the file-saving service (into a test
// folder), and the scan page's camera (a fake scanner) and paste box leading to the landing pages.

#include "features/screens/screens_harness.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/route_args/im_route_args.h"
#include "core/platform/platform_providers.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/text_inputs.h"
#include "design_system/components/theme_button.h"
#include "features/im/qr/im_invite_qr_saving.h"
#include "features/im/qr/im_my_qr_code_page.h"
#include "features/im/qr/im_qr_camera_scanner.h"
#include "features/im/qr/im_qr_code_view.h"
#include "features/im/qr/im_qr_scan_page.h"
#include "features/im/qr/im_qr_scanner_view.h"
#include "features/im/qr/qr_reader.h"
#include "plugins/file_saving/file_saving_service.h"
#include "support/qt_print.h"
#include "support/test_gate.h"
#include "support/test_service_suite.h"

#include <QDir>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im {
namespace {

// Reports whatever the test hands it, also after stop(), as a scanning service may still deliver sets it
// had queued.
class FakeQrScanner : public ImQrCameraScanner
{
public:
    using ImQrCameraScanner::ImQrCameraScanner;
    void stop() override { m_scanning = false; }
    bool isScanning() const override { return m_scanning; }
    void report(const QStringList &rawTexts) { Q_EMIT detected(rawTexts); }

private:
    bool m_scanning = true;
};

class ImQrPagesTest : public vt::TestServiceSuite
{
protected:
    void SetUp() override
    {
        vt::TestServiceSuite::SetUp();
        token = vt::waitFor(service->login(u"alice"_s, QString::fromLatin1(vt::kAlice.password)));
    }

    vt::ScreensOptions signedIn()
    {
        vt::ScreensOptions options;
        options.secureValues.insert(u"access_token"_s, token);
        options.configure = [this](state::ProviderContainer &container) {
            container.overrideWith(imQrCameraScannerFactoryProvider,
                                   state::Provider<ImQrCameraScannerFactory>([this](state::Ref) {
                                       return ImQrCameraScannerFactory([this](QWidget *parent) {
                                           auto *scanner = new FakeQrScanner(parent);
                                           scanners.append(scanner);
                                           return scanner;
                                       });
                                   }));
        };
        return options;
    }

    // Saves into `folder` under the suggested name once `gate` is open, as a user who accepts the dialog.
    std::unique_ptr<plugins::FileSavingService> saverInto(const QString &folder)
    {
        return std::make_unique<plugins::FileSavingService>(
            nullptr, [this, folder](QString suggestedName, QStringList) -> QCoro::Task<std::optional<QString>> {
                ++chooserCalls;
                co_await saveGate.wait();
                co_return QDir(folder).filePath(suggestedName);
            });
    }

    static void open(vt::ScreensHarness &h, const QString &location, const QString &routeName)
    {
        ASSERT_TRUE(h.waitForRoute(u"home"_s));
        async::fireAndForget(h.router().push(location), "test");
        ASSERT_TRUE(h.waitForRoute(routeName));
    }

    QString token;
    QList<QPointer<FakeQrScanner>> scanners;
    vt::TestGate saveGate;
    int chooserCalls = 0;
};

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Also leaves a picture of the page in $VELMORA_SCREENSHOT_DIR when that is set; under Xvfb with the xcb
// platform it is what the X server shows (docs/screenshots/im/my-qr-zh.png):
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb VELMORA_SCREENSHOT_DIR=<dir>
//       build/tests/features/im/qr/im_qr_pages_test --gtest_filter=*ShowsAndSaves*
TEST_F(ImQrPagesTest, MyQrPageShowsAndSavesTheAddFriendLinkOfTheSignedInUser)
{
    QTemporaryDir folder;
    const auto saver = saverInto(folder.path()); // outlives the client, which holds it
    vt::ScreensHarness h(*service, signedIn());
    h.registry.add(QString(platform::kFileSavingPlugin), saver.get());
    open(h, u"/im/my-qr"_s, u"imMyQr"_s);
    auto *page = h.pageAs<ImMyQrCodePage>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->link().isEmpty(); }, 5000));
    const QString link = u"/im/add-friend?login_id=alice"_s;
    EXPECT_EQ(page->link(), link);
    EXPECT_TRUE(page->codeView()->hasCode());
    EXPECT_EQ(page->codeView()->text(), link);
    EXPECT_EQ(h.find<design::SelectableText>(u"imMyQrLink"_s)->text(), link);

    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QTest::qWait(800); // the slide in and the last paint
        QWidget *window = h.entry->window();
        QPixmap shot = QGuiApplication::platformName() == u"xcb"_s ? window->screen()->grabWindow(window->winId())
                                                                    : window->grab();
        ASSERT_TRUE(shot.save(QDir(dir).filePath(u"my-qr-zh.png"_s)));
    }

    // Two quick clicks save once; the button says so meanwhile.
    design::ThemeButton *download = page->downloadButton();
    vt::ScreensHarness::click(download);
    vt::ScreensHarness::click(download);
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooserCalls == 1; }, 5000));
    EXPECT_TRUE(page->isSaving());
    EXPECT_FALSE(download->isEnabled());
    EXPECT_EQ(download->text(), u"保存中…"_s);
    qsizetype before = h.notices.size();
    saveGate.release();
    ASSERT_TRUE(h.waitForNotice(before));
    const QString first = folder.filePath(u"Velmora_my_qr.png"_s);
    EXPECT_EQ(h.lastNotice(), u"二维码已保存："_s + QDir::toNativeSeparators(first));
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_EQ(filesIn(folder.path()), QStringList{u"Velmora_my_qr.png"_s});
    EXPECT_FALSE(page->isSaving());
    EXPECT_EQ(download->text(), u"下载二维码"_s);
    QImage saved(first);
    EXPECT_EQ(saved.size(), QSize(512, 512));
    EXPECT_EQ(vt::readQrCode(saved), std::optional<QByteArray>(link.toUtf8()));

    // A second save keeps the first file and says where the new one went.
    before = h.notices.size();
    vt::ScreensHarness::click(download);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"二维码已保存："_s + QDir::toNativeSeparators(folder.filePath(u"Velmora_my_qr (1).png"_s)));
    EXPECT_EQ(filesIn(folder.path()), (QStringList{u"Velmora_my_qr (1).png"_s, u"Velmora_my_qr.png"_s}));

    // "去扫一扫" opens the scan page above.
    vt::ScreensHarness::click(h.find<QWidget>(u"imMyQrGoScan"_s));
    ASSERT_TRUE(h.waitForRoute(u"imQrScan"_s));
}

TEST_F(ImQrPagesTest, SavingSaysWhenTheCodeCannotBeMadeOrWritten)
{
    QTemporaryDir folder;
    saveGate.open = true;
    const auto saver = saverInto(folder.filePath(u"missing"_s));
    vt::ScreensHarness h(*service, signedIn());
    open(h, u"/im/my-qr"_s, u"imMyQr"_s);
    QWidget *page = h.page();

    // A text no QR code holds never reaches the service.
    qsizetype before = h.notices.size();
    vt::waitFor(imSaveInviteQrPng(page, saver.get(), QString(3000, u'a'), u"Velmora_my_qr.png"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"生成二维码失败"_s);
    EXPECT_EQ(chooserCalls, 0);

    // A write that fails (the chosen folder is gone) says why and leaves nothing.
    before = h.notices.size();
    vt::waitFor(imSaveInviteQrPng(page, saver.get(), u"/im/add-friend?login_id=alice"_s, u"Velmora_my_qr.png"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_TRUE(h.lastNotice().startsWith(u"保存失败："_s)) << qPrintable(h.lastNotice());
    EXPECT_GT(h.lastNotice().size(), 5);
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());

    // Without a file-saving service at all.
    before = h.notices.size();
    vt::waitFor(imSaveInviteQrPng(page, nullptr, u"/im/add-friend?login_id=alice"_s, u"Velmora_my_qr.png"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_TRUE(h.lastNotice().startsWith(u"保存失败："_s)) << qPrintable(h.lastNotice());
}

TEST_F(ImQrPagesTest, TheCameraCountsItsFirstUsableCodeOnceAndStaysStoppedUntilReopened)
{
    vt::ScreensHarness h(*service, signedIn());
    open(h, u"/im/scan"_s, u"imQrScan"_s);
    auto *page = h.pageAs<ImQrScanPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(scanners.size(), 1);
    EXPECT_EQ(page->cameraGeneration(), 0);
    const int depth = h.router().depth();

    // Two sets in quick succession: the first set's first non-blank code counts, once.
    scanners[0]->report({u"  "_s, u" /im/join-group?conversation_id=42&inviter_user_id=7 "_s});
    scanners[0]->report({u"/im/add-friend?login_id=x1"_s});
    ASSERT_TRUE(h.waitForRoute(u"imGroupJoin"_s));
    vt::ScreensHarness::settle();
    EXPECT_EQ(h.router().depth(), depth + 1);
    const auto *join = std::any_cast<ImGroupJoinRouteArgs>(&h.router().current().match.args);
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->conversationId, 42);
    EXPECT_EQ(join->inviterUserId, 7);
    EXPECT_FALSE(scanners[0]->isScanning());

    // Back on the scan page the camera stays stopped: later codes change nothing.
    h.router().pop();
    ASSERT_TRUE(h.waitForRoute(u"imQrScan"_s));
    scanners[0]->report({u"/im/add-friend?login_id=x1"_s});
    vt::ScreensHarness::settle();
    EXPECT_EQ(h.routeName(), u"imQrScan"_s);
    EXPECT_EQ(h.router().depth(), depth);

    // "重新打开相机" puts a new scanner in place of the old one; junk from it is named as such.
    vt::ScreensHarness::click(h.find<QWidget>(u"imQrScanReopenCamera"_s));
    ASSERT_EQ(scanners.size(), 2);
    EXPECT_EQ(page->cameraGeneration(), 1);
    EXPECT_TRUE(scanners[0].isNull());
    EXPECT_FALSE(page->scannerView()->isHandled());
    const qsizetype before = h.notices.size();
    scanners[1]->report({u"hello"_s});
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"无法识别：请扫描加好友或入群链接中的二维码"_s);
    EXPECT_EQ(h.routeName(), u"imQrScan"_s);
    EXPECT_FALSE(scanners[1]->isScanning());
}

TEST_F(ImQrPagesTest, APastedLinkOpensItsLandingPageWithTheLoginIntact)
{
    vt::ScreensHarness h(*service, signedIn());
    open(h, u"/im/scan"_s, u"imQrScan"_s);
    auto *page = h.pageAs<ImQrScanPage>();
    ASSERT_NE(page, nullptr);
    QPlainTextEdit *paste = page->pasteField()->editor();
    QWidget *recognise = h.find<QWidget>(u"imQrScanRecognise"_s);

    // Nothing pasted, then a text that is no invitation: the notice, and the text stays.
    qsizetype before = h.notices.size();
    vt::ScreensHarness::click(recognise);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"无法识别：请扫描加好友或入群链接中的二维码"_s);
    paste->setPlainText(u"https://x.test/im/chat/5"_s);
    before = h.notices.size();
    vt::ScreensHarness::click(recognise);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(paste->toPlainText(), u"https://x.test/im/chat/5"_s);

    // A login with a blank, relative in a sentence or absolute with "+": the landing page gets it whole.
    for (const QString &text : {u"请加我：/im/add-friend?login_id=a%20b"_s,
                                u"https://go.velmora.test/app/im/add-friend?login_id=a+b"_s}) {
        paste->setPlainText(text);
        vt::ScreensHarness::click(recognise);
        ASSERT_TRUE(h.waitForRoute(u"imFriendAddLanding"_s)) << qPrintable(text);
        EXPECT_EQ(h.location(), u"/im/add-friend?login_id=a+b"_s);
        const auto *landing = std::any_cast<ImFriendAddLandingRouteArgs>(&h.router().current().match.args);
        ASSERT_NE(landing, nullptr);
        EXPECT_EQ(landing->loginId, u"a b"_s);
        h.router().pop();
        ASSERT_TRUE(h.waitForRoute(u"imQrScan"_s));
    }

    paste->setPlainText(u"/im/join-group?conversation_id=42&inviter_user_id=7"_s);
    vt::ScreensHarness::click(recognise);
    ASSERT_TRUE(h.waitForRoute(u"imGroupJoin"_s));
    EXPECT_EQ(h.location(), u"/im/join-group?conversation_id=42&inviter_user_id=7"_s);
}

} // namespace
} // namespace velmora::im
