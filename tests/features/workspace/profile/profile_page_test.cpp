/*
 * Tests the avatar URL rules, then the profile page and its edit dialog against a test service
 * that keeps the account and records requests. The fixture logs alice in, seeds the client's
 * secure storage with tokens, pushes the profile page over home and waits for her name, so a test
 * body starts from a loaded page. The tests click through the harness and check both ends: widgets
 * and notices on the client, recorded requests and the stored account on the service. Client work
 * finishes asynchronously, so its results are polled for with a deadline before they are compared.
 */
#include "core/async/fire_and_forget.h"
#include "features/auth/application/auth_profile.h"
#include "features/screens/screens_harness.h"
#include "features/workspace/profile/profile_avatar.h"
#include "features/workspace/profile/profile_edit_dialog.h"
#include "features/workspace/profile/profile_page.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/labeled_field.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/snack_bar_messenger.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_editing_controller.h"
#include "design_system/components/theme_button.h"
#include "support/fake_chat_media.h"
#include "support/test_service_suite.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vt = velmora::testing;

namespace velmora::workspace {
namespace {

// ---- the avatar URL rules --------------------------------------------------------------------------

TEST(ProfileAvatarUrlTest, ResolvesValuesAgainstTheServiceBase)
{
    const struct
    {
        const char *value;
        const char *base;
        const char *resolved;
        // Whether the resolved URL may be loaded; when false the view has to fall back to its
        // icon.
        bool fetched;
    } cases[] = {
        {"", "https://api.example.com", "", false},
        {"   ", "https://api.example.com", "", false},
        {"media/a.png", "https://api.example.com", "https://api.example.com/media/a.png", true},
        {"media/a.png", "https://api.example.com/", "https://api.example.com/media/a.png", true},
        {"/media/a.png", "https://api.example.com/", "https://api.example.com/media/a.png", true},
        {" /media/a.png ", "https://api.example.com", "https://api.example.com/media/a.png", true},
        {"https://cdn.example.org/x.png", "https://api.example.com", "https://cdn.example.org/x.png", true},
        {"http://cdn.example.org/x.png", "https://api.example.com", "http://cdn.example.org/x.png", true},
        // Other schemes are kept as they are, and show the icon rather than being fetched.
        {"file:///etc/passwd", "https://api.example.com", "file:///etc/passwd", false},
        {"data:image/png;base64,AAAA", "https://api.example.com", "data:image/png;base64,AAAA", false},
        {"ftp://files.example.org/a.png", "https://api.example.com", "ftp://files.example.org/a.png", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const QString resolved = resolveAvatarUrl(QString::fromUtf8(c.value), QString::fromUtf8(c.base));
        EXPECT_EQ(resolved, QString::fromUtf8(c.resolved));
        // Fetchability is judged on the resolved URL, not the raw value: "media/a.png" has no
        // scheme of its own and gets https from the base.
        EXPECT_EQ(isFetchableAvatarUrl(resolved), c.fetched);
        // A new view for each row, so nothing shown for an earlier value can carry over.
        ProfileAvatarView view(48, QString::fromUtf8(c.base));
        view.setValue(QString::fromUtf8(c.value));
        EXPECT_EQ(view.showsIcon(), !c.fetched);
        // A refused value resolves to itself but must not be reported as shown: for the ftp row
        // resolved is the ftp address while shownUrl() is empty.
        EXPECT_EQ(view.shownUrl(), c.fetched ? resolved : QString());
    }
}

// ---- the page against the test service -------------------------------------------------------------

class ProfilePageTest : public vt::TestServiceSuite
{
protected:
    // A fatal failure in here makes GoogleTest skip the test body, which is why the tests can use
    // h and page without checking them again.
    void SetUp() override
    {
        vt::TestServiceSuite::SetUp();
        // A login made directly on the service, outside the client. Its token serves both the
        // client's storage and the tests' own calls through callAs.
        token = vt::waitFor(service->login(u"alice"_s, QString::fromLatin1(vt::kAlice.password)));
        vt::ScreensOptions options;
        // The tokens must be in the options before the harness is built, so that the client starts
        // signed in and reaches home without the login form.
        options.secureValues.insert(u"access_token"_s, token);
        options.secureValues.insert(u"refresh_token"_s, u"alice-refresh"_s);
        options.configure = [this](state::ProviderContainer &container) {
            container.overrideWith(platform::fileSelectionPluginProvider,
                                   state::Provider<platform::FileSelectionPlugin *>(
                                       [picker = &picker](state::Ref) -> platform::FileSelectionPlugin * {
                                           // The client gets the fixture's own picker in place of
                                           // the platform's, so a test decides what choosing a
                                           // file returns. The provider hands out a plain pointer,
                                           // so picker has to outlive the container.
                                           return picker;
                                       }));
        };
        h = std::make_unique<vt::ScreensHarness>(*service, options);
        ASSERT_TRUE(h->waitForRoute(u"home"_s, 10000));
        // Pushed, not gone to, so home stays underneath. The result of the push is not awaited;
        // the route wait below tells when the page has arrived.
        async::fireAndForget(h->router().push(u"/profile"_s), "test");
        ASSERT_TRUE(h->waitForRoute(u"profile"_s));
        page = h->pageAs<ProfilePage>();
        ASSERT_NE(page, nullptr);
        // The route can be there before the account is. Without this wait a test could read an
        // empty header, or mistake the first load for its own refresh.
        ASSERT_TRUE(QTest::qWaitFor([this] { return page->nameLabel()->text() == u"Alice Zhang"_s; }, 10000));
    }

    // The harness was built on the service and its container points at picker, so it is destroyed
    // first. The page pointer is not valid after this.
    void TearDown() override { h.reset(); }

    // Opens the edit dialog from the page and returns it, or nullptr when no modal came up or its
    // content is of another type, so callers assert on the result. It waits for exactly one modal,
    // so none may be open beforehand. EXPECT is used because GoogleTest's ASSERT macros cannot be
    // used in a function that returns a value.
    ProfileEditDialog *openDialog() const
    {
        h->click(h->find(u"editProfile"_s));
        design::ModalHost *host = h->app()->modalHost();
        EXPECT_TRUE(QTest::qWaitFor([host] { return host->count() == 1; }, 3000));
        return host->count() ? qobject_cast<ProfileEditDialog *>(host->topContent()) : nullptr;
    }

    // Asks the service for its record anew on each call and keeps the matches in their recorded
    // order. The path has to match exactly, so "/me" does not pick up "/me/avatar".
    QList<vt::RecordedRequest> requestsTo(const QString &path, const QByteArray &method) const
    {
        QList<vt::RecordedRequest> found;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
            if (request.path == path && request.method == method)
                found.append(request);
        }
        return found;
    }

    // Reads the account past the client, so a test can tell what was really stored from what the
    // page merely shows.
    QJsonObject aliceOnService() const
    {
        return vt::waitFor(service->callAs(token, "GET", u"/me"_s)).toObject();
    }

    // Alice's access token, the same one the client holds in its storage.
    QString token;
    vt::FakeChatFilePicker picker;
    std::unique_ptr<vt::ScreensHarness> h;
    // Not owned here; it is looked up once in SetUp, so a test that replaces the route has to look
    // the page up again.
    ProfilePage *page = nullptr;
};

TEST_F(ProfilePageTest, ShowsTheAccountAndRefreshesIt)
{
    EXPECT_TRUE(page->companyLabel()->isVisible());
    EXPECT_TRUE(page->publicIdRow()->isVisible());
    EXPECT_EQ(page->findChild<design::SelectableText *>(u"publicId"_s)->text(), u"数字身份：880001"_s);
    EXPECT_FALSE(page->showsProgress());

    // The name changes behind the client's back, so the page can learn of it only by asking again.
    vt::waitFor(service->callAs(token, "PUT", u"/me"_s, {{"full_name", u"Alice Renamed"_s}}));
    h->click(h->find(u"refreshProfile"_s));
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->nameLabel()->text() == u"Alice Renamed"_s; }, 5000));
    EXPECT_FALSE(page->showsProgress());
}

// The refresh fails: the user stays shown (and known to the rest of the client) with a notice, and no
// spinner is left behind.
TEST_F(ProfilePageTest, AFailingRefreshKeepsTheUserWithANotice)
{
    // Added after SetUp has loaded the account, so the first load succeeds and the failure hits
    // the refresh.
    vt::waitFor(service->addRule({.path = u"/me"_s, .method = "GET", .status = 500}));
    // Counted before the click: the wait below looks for a notice beyond this number, so an
    // earlier one cannot satisfy it.
    const qsizetype before = h->notices.size();
    h->click(h->find(u"refreshProfile"_s));
    ASSERT_TRUE(h->waitForNotice(before));
    EXPECT_EQ(h->lastNotice(), u"刷新失败，请稍后重试"_s);
    // Gives late updates a chance to run, so that a name wiped or a spinner started after the
    // notice would still be caught.
    vt::ScreensHarness::settle();
    EXPECT_EQ(page->nameLabel()->text(), u"Alice Zhang"_s);
    EXPECT_FALSE(page->showsProgress());
    const auto value = h->container().read(auth::authProfileProvider);
    EXPECT_FALSE(value.isLoading());
    // Two layers are checked: the provider must still hold a value, and the optional user inside
    // it must be set. A failure stored as "no user" would pass the first check and fail the
    // second.
    ASSERT_TRUE(value.valueOrNull() && value.valueOrNull()->has_value());
    EXPECT_EQ((*value.valueOrNull())->id, vt::kAlice.id);
}

// Blanks around the texts are cut before sending, and a field holding just a blank is sent as an
// empty text, not left out: the email " " arrives as "".
TEST_F(ProfilePageTest, SavingSendsTheFiveTrimmedTexts)
{
    ProfileEditDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fullNameField()->text(), u"Alice Zhang"_s);
    dialog->avatarUrlField()->setText(u"  media/me.png "_s);
    dialog->fullNameField()->setText(u"  安然 "_s);
    dialog->companyNameField()->setText(u" Velmora Trading  "_s);
    dialog->emailField()->setText(u" "_s);
    dialog->phoneField()->setText(u"13800000009  "_s);
    // The preview follows the avatar field at once.
    EXPECT_EQ(dialog->preview()->shownUrl(), u"http://0.0.0.0:%1/media/me.png"_s.arg(service->port()));
    // Cleared after the dialog is open and filled, so the PUT counted below can come only from the
    // save.
    vt::waitFor(service->clearRequests());

    const qsizetype before = h->notices.size();
    h->click(dialog->saveButton());
    ASSERT_TRUE(h->waitForNotice(before));
    EXPECT_EQ(h->lastNotice(), u"资料更新成功"_s);
    EXPECT_EQ(h->app()->modalHost()->count(), 0);

    const QList<vt::RecordedRequest> puts = requestsTo(u"/me"_s, "PUT");
    ASSERT_EQ(puts.size(), 1);
    // Whole objects are compared, so a missing or an extra key fails too, while the order of the
    // keys does not matter.
    EXPECT_EQ(QJsonDocument::fromJson(puts.first().body).object(),
              QJsonObject({{"full_name", u"安然"_s},
                           {"company_name", u"Velmora Trading"_s},
                           {"avatar_url", u"media/me.png"_s},
                           {"email", u""_s},
                           {"phone", u"13800000009"_s}}));
    EXPECT_EQ(aliceOnService().value("full_name").toString(), u"安然"_s);
    // The header is a separate step after the notice, so it is waited for.
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->nameLabel()->text() == u"安然"_s; }, 3000));
}

// A slow save shows the busy state; a 500 then keeps the dialog and the edits.
TEST_F(ProfilePageTest, AFailedSaveKeepsTheDialogAndTheEdits)
{
    // The delay keeps the request open for 600 ms, long enough for the poll below to see the busy
    // state. The rule names PUT, so reads of the same path still work.
    vt::waitFor(service->addRule(
        {.path = u"/me"_s, .method = "PUT", .status = 500, .delay = std::chrono::milliseconds(600)}));
    ProfileEditDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->fullNameField()->setText(u"Edited Name"_s);
    const qsizetype before = h->notices.size();
    h->click(dialog->saveButton());
    ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->isBusy(); }, 2000));
    // Saving again, cancelling and picking a picture are all blocked while the request runs.
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    EXPECT_FALSE(dialog->avatarBadge()->isEnabled());
    EXPECT_EQ(dialog->saveButton()->text(), u"保存中..."_s);

    ASSERT_TRUE(h->waitForNotice(before));
    EXPECT_EQ(h->lastNotice(), u"更新失败，请稍后重试"_s);
    EXPECT_EQ(h->app()->modalHost()->count(), 1);
    EXPECT_EQ(dialog->fullNameField()->text(), u"Edited Name"_s);
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    EXPECT_TRUE(dialog->avatarBadge()->isEnabled());
    EXPECT_EQ(dialog->saveButton()->text(), u"保存"_s);
    // Neither the stored account nor the page may take over the edited name from a save that
    // failed.
    EXPECT_EQ(aliceOnService().value("full_name").toString(), u"Alice Zhang"_s);
    EXPECT_EQ(page->nameLabel()->text(), u"Alice Zhang"_s);
}

// One part "file", the picture re-encoded, under the escaped name; the field, the preview and the page's
// header follow.
TEST_F(ProfilePageTest, UploadsAPickedAvatar)
{
    QTemporaryDir dir;
    // The quotes in the name are there to exercise the escaping in the multipart header.
    const QString path = dir.filePath(u"my \"face\".png"_s);
    // A real picture is needed, since the client has to decode it before it can encode it again.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path, "PNG"));
    ProfileEditDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);

    // Picking nothing changes nothing.
    h->click(dialog->avatarBadge());
    // The picker was asked once and had no file set, which stands for a cancelled choice.
    ASSERT_TRUE(QTest::qWaitFor([this] { return picker.titles.size() == 1; }, 2000));
    // An absence is checked next, so an upload started by mistake first gets time to show itself.
    vt::ScreensHarness::settle();
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(requestsTo(u"/me/avatar"_s, "POST").isEmpty());

    picker.pick(path);
    const qsizetype before = h->notices.size();
    h->click(dialog->avatarBadge());
    ASSERT_TRUE(h->waitForNotice(before));
    EXPECT_EQ(h->lastNotice(), u"头像上传成功"_s);
    // The notice stands over the dialog's scrim, not under it.
    QWidget *snack = design::appRootScaffoldMessengerKey().currentState()->currentSnackBar();
    ASSERT_NE(snack, nullptr);
    QWidget *window = snack->window();
    // childAt gives the topmost visible child at that point, so a scrim lying above would be
    // returned instead. The hit may also be a label inside the snack bar, hence the ancestor
    // check.
    QWidget *hit = window->childAt(snack->mapTo(window, snack->rect().center()));
    EXPECT_TRUE(hit == snack || snack->isAncestorOf(hit));

    const QList<vt::RecordedRequest> uploads = requestsTo(u"/me/avatar"_s, "POST");
    ASSERT_EQ(uploads.size(), 1);
    const QByteArray body = uploads.first().body;
    EXPECT_EQ(body.count("Content-Disposition"), 1);
    // Re-encoded: a JPEG named after the picked file.
    EXPECT_TRUE(body.contains(R"(form-data; name="file"; filename="my \"face\".jpg")")) << body.left(300).toStdString();
    // Looked for anywhere in the body, because the part's headers stand before the picture data.
    EXPECT_TRUE(body.contains(QByteArray("\xFF\xD8\xFF"))) << "not a JPEG";

    // The upload alone sets the account's avatar; the save button is not pressed. The stored
    // address is then the reference for the field, the preview and the page.
    const QString stored = aliceOnService().value("avatar_url").toString();
    EXPECT_TRUE(stored.contains(u"/media/"_s)) << stored.toStdString();
    EXPECT_EQ(dialog->avatarUrlField()->text(), stored);
    EXPECT_EQ(dialog->preview()->shownUrl(), stored);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->avatar()->shownUrl() == stored; }, 3000));
}

// Opened as the only page (the settings' shortcut after a go), the feature-list frame still shows its back
// arrow, and it leads home.
TEST_F(ProfilePageTest, AsTheOnlyPageItsBackArrowLeadsHome)
{
    // Unlike the push in SetUp, this replaces the whole stack, so home is no longer underneath.
    h->router().go(u"/profile"_s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return h->router().entries().size() == 1; }, 3000));
    ASSERT_TRUE(h->waitForRoute(u"profile"_s));
    // Looked up again, as the page found in SetUp may have gone with the old stack.
    auto *profile = h->pageAs<ProfilePage>();
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([profile] { return profile->topBar()->backButton()->isVisible(); }, 2000));
    h->click(profile->topBar()->backButton());
    ASSERT_TRUE(h->waitForRoute(u"home"_s));
}

// The bearer goes with a picture of the service's own origin, never with one from another host.
TEST_F(ProfilePageTest, SendsTheBearerOnlyToTheServiceOrigin)
{
    // The same server under another host name than the client's base. An origin is scheme, host
    // and port together, so this counts as foreign, yet both requests land in one record.
    const QString foreign = u"http://127.0.0.1:%1/media/foreign.png"_s.arg(service->port());
    for (const QString &avatar : {u"media/own.png"_s, foreign}) {
        vt::waitFor(service->callAs(token, "PUT", u"/me"_s, {{"avatar_url", avatar}}));
        h->click(h->find(u"refreshProfile"_s));
        // Each value has to reach the page before the next replaces it, or the first picture might
        // never be requested.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->avatar()->value() == avatar; }, 5000));
    }
    QList<vt::RecordedRequest> own;
    QList<vt::RecordedRequest> other;
    // The pictures load on their own time, so the record is read again on each poll. Ending with
    // both lists filled also makes first() valid below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            own = requestsTo(u"/media/own.png"_s, "GET");
            other = requestsTo(u"/media/foreign.png"_s, "GET");
            return !own.isEmpty() && !other.isEmpty();
        },
        5000));
    EXPECT_EQ(own.first().header("authorization"), std::optional<QByteArray>("Bearer " + token.toUtf8()));
    // The header must be absent altogether, not merely empty.
    EXPECT_EQ(other.first().header("authorization"), std::nullopt);
}

TEST_F(ProfilePageTest, SigningOutForgetsBothTokensAndLandsOnLogin)
{
    // Makes sure there is something to forget; otherwise the checks at the end would pass on a
    // storage that never held the token.
    ASSERT_TRUE(h->storage.values.contains(u"refresh_token"_s));
    h->click(h->find(u"signOut"_s));
    ASSERT_TRUE(h->waitForRoute(u"login"_s, 5000));
    // Login is the sole entry, so going back cannot reach a signed-in page.
    EXPECT_EQ(h->router().depth(), 1);
    EXPECT_FALSE(h->storage.values.contains(u"access_token"_s));
    EXPECT_FALSE(h->storage.values.contains(u"refresh_token"_s));
}

// With VELMORA_SCREENSHOT_DIR set (under Xvfb), saves the page in Chinese.
TEST_F(ProfilePageTest, Screenshot)
{
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    QTest::qWait(800); // the slide in and the last paint
    QWidget *window = h->entry->window();
    // Under X11 the picture is taken from the screen, as the user would see it; on other platforms
    // the window paints itself into a pixmap.
    const QPixmap picture = QGuiApplication::platformName() == u"xcb"_s
                                ? window->screen()->grabWindow(window->winId())
                                : window->grab();
    // Saving does not create the directory, so it has to exist already.
    ASSERT_TRUE(picture.save(QDir(dir).filePath(u"profile-zh.png"_s)));
}

} // namespace
} // namespace velmora::workspace
