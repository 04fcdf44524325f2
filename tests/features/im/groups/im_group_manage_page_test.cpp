// The group management page against the local test service, signed in as each member of the seeded
// group 103 (owner alice, admin bob, members carol and dave): what each viewer is offered, what each
// setting sends, how refusals and overlapping requests show, leaving and dissolving, and the invite sheet.

#include "features/screens/screens_harness.h"

#include "core/async/fire_and_forget.h"
#include "core/platform/file_selection_plugin.h"
#include "core/platform/url_opening_plugin.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "features/im/application/alerts/im_message_mute.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/chat/conversation_menu_rules.h"
#include "features/im/groups/im_group_invite_friends_sheet.h"
#include "features/im/groups/im_group_invite_sheet.h"
#include "features/im/groups/im_group_manage_page.h"
#include "features/im/groups/im_group_manage_widgets.h"
#include "features/im/groups/im_group_member_list_view.h"
#include "features/im/qr/im_qr_code_view.h"
#include "features/im/screens/im_list_parts.h"
#include "plugins/file_saving/file_saving_service.h"
#include "support/test_service_suite.h"
#include "features/im/qr/qr_reader.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im {
namespace {

// The title is percent-encoded UTF-8 for 产品讨论组, the seeded name of the group.
const QString kManage = u"/im/chat/103/group-manage?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84"_s;
const QString kChat = u"/im/chat/103?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84"_s;

// Builds one answer for the test service to give in place of its own. With status 0 neither status
// nor body is set, so the rule carries only a delay: the busy test uses that to slow down requests
// that still succeed.
vt::ServiceRule rule(const QString &path, QByteArray method, int status, QJsonValue body = QJsonObject{}, int times = 1,
                     std::chrono::milliseconds delay = {})
{
    vt::ServiceRule made;
    made.path = path;
    made.method = std::move(method);
    if (status > 0)
        made.status = status;
    if (status > 0)
        made.body = std::move(body);
    made.delay = delay;
    made.times = times;
    return made;
}

// Opens URLs by answering as told, and remembers them.
class FakeUrlOpener : public QObject, public platform::UrlOpeningPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::UrlOpeningPlugin)
public:
    QCoro::Task<bool> canOpen(QUrl) override { co_return answer; }
    QCoro::Task<bool> open(QUrl url) override
    {
        // Recorded before answering, so a refused URL is still found in the list.
        opened.append(url);
        co_return answer;
    }
    // False unless a test changes it, so both methods refuse; the invite test uses this to get the
    // notice about a browser that will not open.
    bool answer = false;
    QList<QUrl> opened;
};

// Hands over one picked file.
class FakePicker : public QObject, public platform::FileSelectionPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::FileSelectionPlugin)
public:
    QCoro::Task<QList<platform::SelectedFile>> openFiles(QString, QStringList, bool) override
    {
        // The title, filters and multiple flag are ignored. The file's name is derived from its
        // path, which is the name the upload is later expected to carry with a new extension.
        co_return QList<platform::SelectedFile>{{path, QFileInfo(path).fileName()}};
    }
    // Must be set before the page asks for a file.
    QString path;
};

// Helpers shared by the page tests. The service is reached from static methods, while each test
// builds its own harness as one viewer. Tests count on finding the seeded group at their start:
// carol leaves it in one test and is a viewer of it again in the next.
class ImGroupManagePageTest : public vt::TestServiceSuite
{
protected:
    // Signs in through the service itself and blocks until the token is there. Tests use it both
    // to start the app as a user and to act as someone else behind the page.
    static QString tokenOf(const vt::SeedUser &user)
    {
        return vt::waitFor(service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
    }
    static vt::ScreensOptions as(const QString &accessToken)
    {
        vt::ScreensOptions options;
        // The token is placed where the app keeps it, so the harness starts already signed in and
        // no test has to go through a login screen.
        options.secureValues.insert(u"access_token"_s, accessToken);
        return options;
    }
    // Changes the group directly at the service, without the page. Tests call it before opening
    // the page, which then loads the changed values.
    static QJsonObject patchAs(const vt::SeedUser &user, const QJsonObject &values)
    {
        return vt::waitFor(service->callAs(tokenOf(user), "PATCH", u"/im/conversations/103/group"_s, values)).toObject();
    }
    // Returns the bodies of the group's PATCH requests in recorded order, counted since the last
    // clearRequests. The path must match exactly, so calls below it, such as those for members or
    // the transfer of ownership, are left out.
    static QList<QJsonObject> patchesSent()
    {
        QList<QJsonObject> bodies;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
            if (request.path == u"/im/conversations/103/group"_s && request.method == "PATCH")
                bodies.append(QJsonDocument::fromJson(request.body).object());
        }
        return bodies;
    }

    // Opens `location` above the current page and waits for the group to show.
    static ImGroupManagePage *openManage(vt::ScreensHarness &h, const QString &location = kManage)
    {
        // The app must have left its start-up routes before anything is pushed, so that the page
        // lands above a settled route.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !h.routeName().isEmpty() && h.routeName() != u"splash"_s; }, 5000));
        async::fireAndForget(h.router().push(location), "test");
        EXPECT_TRUE(h.waitForRoute(u"imGroupManage"_s));
        auto *page = h.pageAs<ImGroupManagePage>();
        // Waits for a successful load, so a page that ends in a load error would run into the
        // timeout here; the last test therefore pushes its routes itself. EXPECT does not stop the
        // test, which is why callers assert that the page is not null.
        EXPECT_TRUE(page && QTest::qWaitFor([page] { return page->detail() && !page->isLoading(); }, 5000));
        return page;
    }
    // Searches the whole tree below the page by object name. A null page gives null, so a failed
    // opening can be passed on without a crash here.
    template<typename T = QWidget>
    static T *child(QWidget *page, const QString &name)
    {
        return page ? page->findChild<T *>(name) : nullptr;
    }
    static bool shown(QWidget *page, const QString &name)
    {
        QWidget *widget = child(page, name);
        // isVisibleTo asks whether the widget would show if the page did, so the result does not
        // depend on whether the page itself is on screen at that moment.
        return widget && widget->isVisibleTo(page);
    }
    static bool usable(QWidget *page, const QString &name) { return shown(page, name) && child(page, name)->isEnabled(); }

    static QString clickForNotice(vt::ScreensHarness &h, QWidget *widget)
    {
        // The count is taken before the click: a notice raised during the click still counts as
        // new, and an older one cannot be taken for the answer.
        const qsizetype before = h.notices.size();
        h.click(widget);
        EXPECT_TRUE(h.waitForNotice(before));
        return h.lastNotice();
    }
    // Waits until a modal is open and looks for the entry in the topmost one only. Null means that
    // the entry is not offered, which the picture test checks on purpose.
    static QWidget *sheetEntry(vt::ScreensHarness &h, const QString &title)
    {
        design::ModalHost *host = h.app()->modalHost();
        EXPECT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 3000));
        return host->topContent() ? host->topContent()->findChild<QWidget *>(u"sheetEntry:"_s + title) : nullptr;
    }
};

// Which controls each viewer is shown and may use (name card and avatar card react for administrators
// only; the others whenever they are shown).
TEST_F(ImGroupManagePageTest, EachViewerIsOfferedWhatTheirRoleAllows)
{
    // The order matters: the n-th name here belongs to the n-th letter of each row's string below.
    const QStringList controls = {u"groupNameCard"_s,       u"groupAvatarCard"_s,  u"groupInviteLink"_s,
                                  u"groupMuteAll"_s,        u"groupMessageMute"_s, u"groupMemberInvite"_s,
                                  u"groupContactVisibility"_s, u"groupMessageTtl"_s, u"groupBulkFriend"_s,
                                  u"groupInviteMembers"_s,  u"groupDissolve"_s,    u"groupLeave"_s};
    struct Case
    {
        const char *who;
        vt::SeedUser user;
        bool membersMayInvite;
        QString shown;  // one letter per control: s shown and usable, d shown and disabled, - hidden
    };
    // Read against the list above, the admin row "sss-ssssss-s" hides the fourth control, muting
    // everyone, and the eleventh, dissolving. The right to invite turns the member's
    // "dd--s---s--s" into "dds-s---ss-s": the invite link (third) and inviting members (tenth)
    // appear.
    const Case cases[] = {
        {"owner", vt::kAlice, false, u"ssssssssssss"_s},
        {"admin", vt::kBob, false, u"sss-ssssss-s"_s},
        {"member", vt::kCarol, false, u"dd--s---s--s"_s},
        {"member who may invite", vt::kCarol, true, u"dds-s---ss-s"_s},
    };
    for (const Case &c : cases) {
        // Written for each row, so that no row inherits the value of the one before, and ahead of
        // the harness, so that the page loads with it.
        patchAs(vt::kAlice, {{"allow_member_invite", c.membersMayInvite}});
        vt::ScreensHarness h(*service, as(tokenOf(c.user)));
        ImGroupManagePage *page = openManage(h);
        ASSERT_NE(page, nullptr) << c.who;
        QString seen;
        // Hidden is tested first, because usable is also false for a hidden control and would
        // otherwise give d instead of a dash.
        for (const QString &name : controls)
            seen += !shown(page, name) ? u'-' : usable(page, name) ? u's' : u'd';
        EXPECT_EQ(seen, c.shown) << c.who;
        EXPECT_EQ(child<ImGroupNameCard>(page, u"groupNameCard"_s)->shownName(), u"产品讨论组"_s) << c.who;
        EXPECT_EQ(child<ImGroupNameCard>(page, u"groupNameCard"_s)->shownNumber(), u"群号 20260001"_s) << c.who;
        EXPECT_EQ(child<ImGroupAvatar>(page, u"groupAvatar"_s)->letter(), u"产"_s) << c.who;
    }
}

// A time that is no preset shows as its real length, as the conversation menu shows it, never as
// "永久保留".
TEST_F(ImGroupManagePageTest, AnAutoDeleteTimeOutsideThePresetsShowsAsTheMenuShowsIt)
{
    // 7200 seconds are two hours, hence "2 小时" in both places.
    patchAs(vt::kAlice, {{"message_ttl_seconds", 7200}});
    vt::ScreensHarness h(*service, as(tokenOf(vt::kAlice)));
    ImGroupManagePage *page = openManage(h);
    ASSERT_NE(page, nullptr);
    // Only the time is filled in; the menu's text is computed from this record without the
    // service, to compare its wording with that of the page.
    ImConversation record;
    record.messageTtlSeconds = 7200;
    EXPECT_EQ(child<kit::Tile>(page, u"groupMessageTtl"_s)->subtitle(), u"2 小时"_s);
    EXPECT_EQ(imConversationTtlSubtitle(record), u"当前：2 小时 · 超出时间的消息不再显示"_s);
}

// Each setting sends its own key and nothing else, and says so; the page then shows the group's new value.
TEST_F(ImGroupManagePageTest, EachSettingSendsExactlyItsKey)
{
    // Gives each setting a starting value that its row below will change. The avatar has to exist
    // as well, because the entry that clears it is not offered for a group without a picture.
    patchAs(vt::kAlice, {{"avatar_url", service->baseUrl() + u"/media/seed/1.png"_s}, {"allow_member_invite", true},
                         {"allow_view_member_contact", true}, {"mute_all", false}});
    vt::ScreensHarness h(*service, as(tokenOf(vt::kAlice)));
    ImGroupManagePage *page = openManage(h);
    ASSERT_NE(page, nullptr);
    struct Case
    {
        const char *what;
        std::function<void()> act;
        QJsonObject sent;
        QString notice;
    };
    // Returns an action instead of acting, so the table can be built first. The control is looked
    // up when the action runs, not when the row is written, so a row does not hold a widget from
    // before earlier saves.
    const auto click = [&](const QString &name) { return [&h, page, name] { h.click(child(page, name)); }; };
    // Two clicks: the first opens the sheet of choices, the second takes the entry with this
    // title.
    const auto choose = [&](const QString &name, const QString &entry) {
        return [&h, page, name, entry] {
            h.click(child(page, name));
            h.click(sheetEntry(h, entry));
        };
    };
    // Saved with "保存", or with Enter in the field.
    const auto rename = [&](const QString &text, bool withEnter = false) {
        return [&h, page, text, withEnter] {
            h.click(child(page, u"groupNameCard"_s));
            design::ModalHost *host = h.app()->modalHost();
            // A failed ASSERT inside a lambda leaves only the lambda. The row then fails in the
            // loop below, where no notice arrives.
            ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 3000));
            auto *field = host->topContent()->findChild<QLineEdit *>(u"groupRenameField"_s);
            field->setText(text);
            if (withEnter)
                QTest::keyClick(field, Qt::Key_Return);
            else
                h.click(host->topContent()->findChild<QWidget *>(u"groupRenameSave"_s));
        };
    };
    // The rows run in order on one page and their effects add up, so the checks after the loop see
    // the result of them all; the last rename decides the final name. Seven days are 7 × 86400 =
    // 604800 seconds. The names are typed with blanks around them and expected without.
    const Case cases[] = {
        {"mute all", click(u"groupMuteAllSwitch"_s), {{"mute_all", true}}, u"已开启全员禁言"_s},
        {"member invites", click(u"groupMemberInviteSwitch"_s), {{"allow_member_invite", false}}, u"已关闭成员邀请"_s},
        {"contacts", click(u"groupContactVisibilitySwitch"_s), {{"allow_view_member_contact", false}}, u"已隐藏成员联系方式"_s},
        {"ttl", choose(u"groupMessageTtl"_s, u"7 天"_s), {{"message_ttl_seconds", 604800}}, u"已更新消息保留时间：7 天"_s},
        {"clear avatar", choose(u"groupAvatarCard"_s, u"清除群头像"_s), {{"avatar_url", ""}}, u"已清除群头像"_s},
        {"rename with Enter", rename(u" 回车改名 "_s, true), {{"name", "回车改名"}}, u"群名称已更新"_s},
        {"rename", rename(u"  新名字  "_s), {{"name", "新名字"}}, u"群名称已更新"_s},
    };
    for (const Case &c : cases) {
        // Emptied before each row, so that the comparison below sees this row's requests alone.
        vt::waitFor(service->clearRequests());
        const qsizetype before = h.notices.size();
        c.act();
        ASSERT_TRUE(h.waitForNotice(before)) << c.what;
        EXPECT_EQ(h.lastNotice(), c.notice) << c.what;
        // Comparing the whole list proves three things at once: one request was sent, it had one
        // key, and the key had this value.
        EXPECT_EQ(patchesSent(), QList<QJsonObject>{c.sent}) << c.what;
        // The notice may come while the page is still busy, and its controls are disabled then;
        // the next row's click would be lost.
        ASSERT_TRUE(QTest::qWaitFor([page] { return !page->isBusy(); }, 5000)) << c.what;
    }
    EXPECT_TRUE(child<design::AppSwitch>(page, u"groupMuteAllSwitch"_s)->isChecked());
    EXPECT_FALSE(child<design::AppSwitch>(page, u"groupMemberInviteSwitch"_s)->isChecked());
    EXPECT_EQ(child<kit::Tile>(page, u"groupMessageTtl"_s)->subtitle(), u"7 天"_s);
    EXPECT_EQ(child<ImGroupNameCard>(page, u"groupNameCard"_s)->shownName(), u"新名字"_s);
    // A null and an empty QString compare equal, so this holds whether the page keeps the cleared
    // avatar as "" or as null.
    EXPECT_EQ(page->detail()->avatarUrl, QString());

    // A name of blanks sends nothing; nor does cancelling.
    vt::waitFor(service->clearRequests());
    // The second pair of parentheses runs the action that rename returns.
    rename(u"   "_s)();
    // Nothing announces that no request was sent, so the test waits for earlier requests before it
    // looks at the record.
    h.afterEarlierRequests();
    EXPECT_TRUE(patchesSent().isEmpty());

    // The local mute touches this device only.
    h.click(child(page, u"groupMessageMuteSwitch"_s));
    // The muted ids are kept apart from the group's own data and may not be loaded yet, hence the
    // test for a value before asking whether it contains 103.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto muted = h.container().read(imMessageMutedConversationIdsProvider).value();
        return muted && muted->contains(103);
    }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return child<design::AppSwitch>(page, u"groupMessageMuteSwitch"_s)->isChecked(); }, 5000));
    // The record has not been cleared since the blank rename, so this covers both actions.
    EXPECT_TRUE(patchesSent().isEmpty());
}

// A picked picture goes up shrunk to 1024 pixels as a JPEG without its transparency, and becomes the
// group's avatar.
TEST_F(ImGroupManagePageTest, APickedPictureIsShrunkUploadedAndSet)
{
    QTemporaryDir folder;
    // Twice as wide as high and half transparent (alpha 128), so size, proportions and
    // transparency all have something to lose. Scaled to 1024 wide, the height becomes 1200 × 1024
    // / 2400 = 512.
    QImage big(2400, 1200, QImage::Format_ARGB32);
    big.fill(QColor(30, 120, 200, 128));
    // Declared before the harness, so it is destroyed after it; the harness's registry holds only
    // its address.
    FakePicker picker;
    picker.path = folder.filePath(u"团队合照.png"_s);
    ASSERT_TRUE(big.save(picker.path));
    vt::ScreensHarness h(*service, as(tokenOf(vt::kBob)));
    h.registry.add(QString(platform::kFileSelectionPlugin), &picker);
    ImGroupManagePage *page = openManage(h);
    ASSERT_NE(page, nullptr);
    vt::waitFor(service->clearRequests());
    h.click(child(page, u"groupAvatarCard"_s));
    // This call also waits for the sheet to open. The sheet stays open, and the choice below is
    // made in it.
    EXPECT_EQ(sheetEntry(h, u"清除群头像"_s), nullptr); // no picture yet
    const qsizetype before = h.notices.size();
    h.click(sheetEntry(h, u"从相册选择"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"群头像已更新"_s);

    QByteArray upload;
    for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
        if (request.path == u"/im/attachments"_s)
            upload = request.body;
    }
    // The base name survives, and the extension follows the new format, not the picked PNG.
    EXPECT_TRUE(upload.contains("filename=\"团队合照.jpg\""));
    // The recorded body holds the form's headers before the picture, so the start of the JPEG is
    // found by its first three bytes, FF D8 FF, and decoding begins there.
    const qsizetype jpeg = upload.indexOf("\xFF\xD8\xFF");
    ASSERT_GE(jpeg, 0);
    const QImage sent = QImage::fromData(upload.mid(jpeg), "JPEG");
    EXPECT_EQ(sent.size(), QSize(1024, 512));
    EXPECT_FALSE(sent.hasAlphaChannel());
    const QList<QJsonObject> patches = patchesSent();
    ASSERT_EQ(patches.size(), 1);
    // The keys are checked apart from the value because the service picks the stored file's
    // address, of which only the folder is known here.
    EXPECT_EQ(patches.first().keys(), QStringList{u"avatar_url"_s});
    EXPECT_TRUE(patches.first().value("avatar_url").toString().contains(u"/media/im/"_s));
    EXPECT_TRUE(QTest::qWaitFor([page] { return page->detail() && !page->detail()->avatarUrl.isEmpty(); }, 5000));
}

// The service has the last word: a right lost since the page loaded is refused with the service's
// reason, and an owner may not walk out of a group that still has members.
TEST_F(ImGroupManagePageTest, RefusalsShowTheServicesReason)
{
    // Kept because it is needed twice: for the app, and later to give the group away as alice
    // outside it.
    const QString alice = tokenOf(vt::kAlice);
    vt::ScreensHarness h(*service, as(alice));
    ImGroupManagePage *page = openManage(h);
    ASSERT_NE(page, nullptr);

    h.click(child(page, u"groupLeave"_s));
    // Counted once the dialog has been asked for but before it is answered, since the answer is
    // what starts the request.
    const qsizetype before = h.notices.size();
    h.answerDialog(true);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"退出失败：群主请先转让群主或解散群聊"_s);
    EXPECT_EQ(h.routeName(), u"imGroupManage"_s);

    // Ownership moves to bob behind the page's back.
    vt::waitFor(service->callAs(alice, "POST", u"/im/conversations/103/group/transfer-owner"_s, {{"new_owner_user_id", 1002}}));
    // The page still shows the controls of an owner, so the switch can be clicked, and the refusal
    // has to come from the service.
    EXPECT_EQ(clickForNotice(h, child(page, u"groupMuteAllSwitch"_s)), u"操作失败：仅群主可修改该设置"_s);
    // A refused change must not stay visible: the switch again shows the value the service holds.
    EXPECT_FALSE(child<design::AppSwitch>(page, u"groupMuteAllSwitch"_s)->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->isBusy(); }, 5000));
    // After a failure the page must be free again, or the viewer would be stuck with disabled
    // controls.
    EXPECT_TRUE(usable(page, u"groupLeave"_s));

    // A failure without a reason names the status.
    vt::waitFor(service->addRule(rule(u"/im/conversations/103/group"_s, "PATCH", 502)));
    // The rule answers with an empty object, so there is no message to quote and the notice falls
    // back to the status code.
    EXPECT_EQ(clickForNotice(h, child(page, u"groupContactVisibilitySwitch"_s)), u"操作失败：网络错误 (502)"_s);
}

// Busy is a count: while any request of the page runs, its controls stay disabled, and the name card
// alone still opens its dialog.
TEST_F(ImGroupManagePageTest, ControlsStayDisabledUntilEveryRequestHasEnded)
{
    vt::ScreensHarness h(*service, as(tokenOf(vt::kBob)));
    ImGroupManagePage *page = openManage(h);
    ASSERT_NE(page, nullptr);
    // Both rules have status 0 and serve one request each: the first PATCH takes 800 ms, the
    // second 2500 ms. The gap gives the checks in between time to run while only the second is
    // pending.
    vt::waitFor(service->addRule(rule(u"/im/conversations/103/group"_s, "PATCH", 0, {}, 1, std::chrono::milliseconds(800))));
    vt::waitFor(service->addRule(rule(u"/im/conversations/103/group"_s, "PATCH", 0, {}, 1, std::chrono::milliseconds(2500))));

    h.click(child(page, u"groupMemberInviteSwitch"_s));
    // Busy must be set by the click itself, without waiting, or a quick second click could still
    // reach a control.
    ASSERT_TRUE(page->isBusy());
    EXPECT_FALSE(child(page, u"groupContactVisibility"_s)->isEnabled());
    EXPECT_TRUE(child(page, u"groupBusyVeil"_s)->isVisible());
    // The second request of this test starts from here: the name card is the way to begin one
    // while another runs.
    ASSERT_TRUE(child(page, u"groupNameCard"_s)->isEnabled());
    h.click(child(page, u"groupNameCard"_s));
    design::ModalHost *host = h.app()->modalHost();
    ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 3000));
    host->topContent()->findChild<QLineEdit *>(u"groupRenameField"_s)->setText(u"第二个请求"_s);
    h.click(host->topContent()->findChild<QWidget *>(u"groupRenameSave"_s));

    // The first request ends; the second still runs and keeps everything disabled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.notices.contains(u"已关闭成员邀请"_s); }, 5000));
    // Shows that the checks below run in the gap. Two requests began and one has ended, so the
    // count is 1 and the page is still busy; a plain flag would already have been cleared by the
    // first.
    EXPECT_FALSE(h.notices.contains(u"群名称已更新"_s));
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(child(page, u"groupContactVisibility"_s)->isEnabled());
    EXPECT_FALSE(child(page, u"groupLeave"_s)->isEnabled());
    // The limit is longer than elsewhere because this request alone is held back for 2.5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.notices.contains(u"群名称已更新"_s); }, 8000));
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->isBusy(); }, 5000));
    EXPECT_TRUE(child(page, u"groupContactVisibility"_s)->isEnabled());
    EXPECT_FALSE(child(page, u"groupBusyVeil"_s)->isVisible());
}

// Leaving from above the group's chat closes both and the list forgets the group; reached by a link,
// the page leads to the workspace instead of closing whatever lay below it.
TEST_F(ImGroupManagePageTest, LeavingClosesThisGroupsChatOnlyAndReloadsTheList)
{
    struct Case
    {
        const char *how;
        vt::SeedUser user;
        bool fromChat;
        QString landsOn;
    };
    // Two different members are needed, as each has left the group by the end of their row.
    // Carol's stack is home, chat, page and must shrink to home; dave's is home, page and must be
    // replaced by the workspace.
    const Case cases[] = {
        {"from the chat", vt::kCarol, true, u"home"_s},
        {"by a link", vt::kDave, false, u"imWorkspace"_s},
    };
    for (const Case &c : cases) {
        vt::ScreensHarness h(*service, as(tokenOf(c.user)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.routeName() == u"home"_s; }, 5000));
        // The list has to be loaded while the group is still in it, so that the check at the end
        // is about a reload and not about a first load.
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.container().read(imConversationsProvider).hasValue(); }, 5000));
        if (c.fromChat) {
            async::fireAndForget(h.router().push(kChat), "test");
            ASSERT_TRUE(h.waitForRoute(u"imChat"_s)) << c.how;
        }
        ImGroupManagePage *page = openManage(h);
        ASSERT_NE(page, nullptr) << c.how;
        vt::waitFor(service->clearRequests());
        h.click(child(page, u"groupLeave"_s));
        const qsizetype before = h.notices.size();
        // Confirms leaving; the click before only asked.
        h.answerDialog(true);
        ASSERT_TRUE(h.waitForNotice(before)) << c.how;
        EXPECT_EQ(h.lastNotice(), u"已退出群聊"_s) << c.how;
        ASSERT_TRUE(h.waitForRoute(c.landsOn)) << c.how << " " << h.location().toStdString();
        // The route alone would not show whether pages were left underneath; a depth of 1 does.
        EXPECT_EQ(h.router().depth(), 1) << c.how;
        // A value can still be the old one while the list reloads, so the reload must have ended
        // too before row 103 is looked for.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const auto list = h.container().read(imConversationsProvider);
            return list.hasValue() && !list.isLoading()
                   && std::none_of(list.value()->begin(), list.value()->end(), [](const ImConversation &row) { return row.id == 103; });
        }, 5000)) << c.how;
    }
}

// The invitation: the link of this group with the viewer as inviter, its QR code saved as a 512x512 PNG
// in the chosen folder and the link copied; a relative link explains itself and opens no browser.
TEST_F(ImGroupManagePageTest, TheInviteSheetSavesTheCodeAndCopiesTheLink)
{
    QTemporaryDir folder;
    // Stands in for the save dialog: it puts the suggested name into the temporary folder, which
    // is how the test knows where the file will be.
    plugins::FileSavingService saver(nullptr, [&folder](QString suggestedName, QStringList) -> QCoro::Task<std::optional<QString>> {
        co_return QDir(folder.path()).filePath(suggestedName);
    });
    FakeUrlOpener opener;
    // Carol is a plain member, so this relies on the seeded group letting members invite;
    // otherwise the control that opens the sheet would be hidden.
    vt::ScreensHarness h(*service, as(tokenOf(vt::kCarol)));
    h.registry.add(QString(platform::kFileSavingPlugin), &saver);
    h.registry.add(QString(platform::kUrlOpeningPlugin), &opener);
    ImGroupManagePage *page = openManage(h);
    ASSERT_NE(page, nullptr);
    h.click(child(page, u"groupInviteLink"_s));
    design::ModalHost *host = h.app()->modalHost();
    ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 3000));
    auto *sheet = qobject_cast<ImGroupInviteSheet *>(host->topContent());
    ASSERT_NE(sheet, nullptr);
    // 103 is the group and 1003 is carol, the viewer. The link has no host, which makes it a
    // relative one.
    const QString link = u"/im/join-group?conversation_id=103&inviter_user_id=1003"_s;
    EXPECT_EQ(sheet->link(), link);
    EXPECT_EQ(child<ImQrCodeView>(sheet, u"groupInviteQr"_s)->text(), link);
    EXPECT_EQ(child<design::SelectableText>(sheet, u"groupInviteLinkText"_s)->text(), link);
    EXPECT_NE(child(sheet, u"groupInviteRelativeWarning"_s), nullptr);
    EXPECT_FALSE(child(sheet, u"groupInviteOpenBrowser"_s)->isEnabled());

    const qsizetype before = h.notices.size();
    h.click(child(sheet, u"groupInviteDownload"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    const QString saved = folder.filePath(u"Velmora_group_invite.png"_s);
    EXPECT_EQ(h.lastNotice(), u"二维码已保存："_s + QDir::toNativeSeparators(saved)) << h.lastNotice().toStdString();
    const QImage picture(saved);
    EXPECT_EQ(picture.size(), QSize(512, 512));
    // Reading the code back from the saved file proves that the picture carries the link, which
    // its size alone would not.
    EXPECT_EQ(vt::readQrCode(picture), std::optional<QByteArray>(link.toUtf8()));
    // Saving leaves the sheet open, so the link can still be copied; copying then closes it.
    EXPECT_EQ(host->count(), 1);

    EXPECT_EQ(clickForNotice(h, child(sheet, u"groupInviteCopy"_s)), u"链接已复制"_s);
    EXPECT_EQ(host->count(), 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);

    // An absolute link: no warning, and the browser is asked; its refusal is told.
    auto *absolute = new ImGroupInviteSheet(h.container(), u"https://join.example.net"_s + link);
    auto showing = host->showSheet(absolute);
    ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 3000));
    // The warning is expected not to exist at all, rather than to be hidden.
    EXPECT_EQ(child(absolute, u"groupInviteRelativeWarning"_s), nullptr);
    EXPECT_EQ(clickForNotice(h, child(absolute, u"groupInviteOpenBrowser"_s)), u"无法打开浏览器"_s);
    // The browser was asked with the complete link even though the answer was no.
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(u"https://join.example.net"_s + link)});
    host->dismissAll();
}

// The member list: who carries a menu for whom, the owner's menu in order, and what its entries send.
TEST_F(ImGroupManagePageTest, MemberMenusFollowTheViewersRightsAndReachTheService)
{
    // Turns each row into its title, with " +" added when it carries a menu, so that names, order
    // and rights are compared in one list.
    const auto titles = [](const QList<ImGroupMemberRow> &rows) {
        QStringList made;
        for (const ImGroupMemberRow &row : rows)
            made << row.title + (row.hasMenu ? u" +"_s : QString());
        return made;
    };
    {
        vt::ScreensHarness h(*service, as(tokenOf(vt::kBob)));
        ImGroupManagePage *page = openManage(h);
        ASSERT_NE(page, nullptr);
        // An administrator may act on plain members only.
        EXPECT_EQ(titles(child<ImGroupMemberListView>(page, u"groupMemberList"_s)->rows()),
                  (QStringList{u"Alice Zhang"_s, u"Bob Li"_s, u"陈静 +"_s, u"Dave Miller +"_s}));
    }
    vt::ScreensHarness h(*service, as(tokenOf(vt::kAlice)));
    ImGroupManagePage *page = openManage(h);
    ASSERT_NE(page, nullptr);
    // Looks the list up anew on each use, since the page reloads members after an action.
    const auto list = [page] { return child<ImGroupMemberListView>(page, u"groupMemberList"_s); };
    EXPECT_EQ(titles(list()->rows()), (QStringList{u"Alice Zhang"_s, u"Bob Li +"_s, u"陈静 +"_s, u"Dave Miller +"_s}));
    // Opens the menu of the row at this index and returns its entries' titles. The button is a
    // rectangle within the list and not a widget of its own, so it is clicked by position and has
    // to be scrolled into view first.
    const auto openMenu = [&](int index) {
        const QPoint button = list()->menuButtonRect(index).center();
        // Walks up through the parents and scrolls any scroll area on the way, with the position
        // converted to the coordinates of that area's content.
        for (QWidget *up = list()->parentWidget(); up; up = up->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                const QPoint at = list()->mapTo(scroll->widget(), button);
                scroll->ensureVisible(at.x(), at.y());
            }
        }
        QTest::mouseClick(list(), Qt::LeftButton, Qt::NoModifier, list()->menuButtonRect(index).center());
        design::ModalHost *host = h.app()->modalHost();
        EXPECT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 3000));
        QStringList entries;
        for (kit::Tile *tile : host->topContent()->findChildren<kit::Tile *>())
            entries << tile->title();
        return entries;
    };
    // Returns the number of notices before the click, for callers whose entry acts at once.
    // Entries that ask first need a fresh count, taken before the dialog is answered.
    const auto choose = [&](const QString &entry) {
        const qsizetype before = h.notices.size();
        h.click(sheetEntry(h, entry));
        return before;
    };

    EXPECT_EQ(openMenu(3), (QStringList{u"移出群聊"_s, u"禁言"_s, u"转让群主"_s, u"设为管理员"_s}));
    vt::waitFor(service->clearRequests());
    qsizetype before = choose(u"禁言"_s);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"已禁言"_s);
    // The notice can come before the members are reloaded. value(3) gives an empty row if the list
    // is short, so the wait goes on instead of crashing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list() && list()->rows().value(3).subtitle.contains(u"禁言中"_s); }, 5000));
    EXPECT_EQ(openMenu(3), (QStringList{u"移出群聊"_s, u"取消禁言"_s, u"转让群主"_s, u"设为管理员"_s}));
    // Closes the menu, because the next openMenu waits for any open modal and would be satisfied
    // by this one.
    h.app()->modalHost()->dismissAll();

    // Removing asks first; declining sends nothing.
    openMenu(2);
    choose(u"移出群聊"_s);
    h.answerDialog(false);
    before = h.notices.size();
    openMenu(2);
    choose(u"移出群聊"_s);
    // Cleared while the dialog is open, so a DELETE found afterwards comes from the confirmation.
    vt::waitFor(service->clearRequests());
    h.answerDialog(true);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"已移出"_s);
    bool removed = false;
    for (const vt::RecordedRequest &request : vt::waitFor(service->requests()))
        removed = removed || (request.method == "DELETE" && request.path == u"/im/conversations/103/group/members/1003"_s);
    EXPECT_TRUE(removed);

    // Carol left, so she can be invited again.
    h.click(child(page, u"groupInviteMembers"_s));
    design::ModalHost *host = h.app()->modalHost();
    ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 5000));
    QWidget *sheet = host->topContent();
    // Candidates are friends who are not in the group: carol (1003) has just been removed and is
    // listed, bob (1002) is still a member and is not.
    ASSERT_NE(sheet->findChild<QWidget *>(u"inviteFriend:1003"_s), nullptr);
    EXPECT_EQ(sheet->findChild<QWidget *>(u"inviteFriend:1002"_s), nullptr);
    h.click(sheet->findChild<QWidget *>(u"inviteFriend:1003"_s));
    vt::waitFor(service->clearRequests());
    before = h.notices.size();
    h.click(sheet->findChild<QWidget *>(u"groupInviteConfirm"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"已发送邀请"_s);

    // Handing the group to bob makes alice a plain member: her owner controls go.
    openMenu(1);
    choose(u"转让群主"_s);
    before = h.notices.size();
    h.answerDialog(true);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"已转让群主"_s);
    // The same page must change without being reopened: dissolving disappears, leaving remains.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(page, u"groupDissolve"_s) && shown(page, u"groupLeave"_s); }, 5000));
}

// A member's profile: the viewer's own, a friend's, and a stranger's with the request form, which asks
// by the public number and names the group in its remark.
TEST_F(ImGroupManagePageTest, TheMemberSheetOffersARequestToStrangersOnly)
{
    // Hides logins from members, so this sheet has the public number alone to offer.
    patchAs(vt::kAlice, {{"allow_view_member_contact", false}});
    vt::ScreensHarness h(*service, as(tokenOf(vt::kCarol)));
    ImGroupManagePage *page = openManage(h);
    ASSERT_NE(page, nullptr);
    // Kept in a variable so that the friends stay listened to for the whole test. The sheet tells
    // friends from strangers by this list, so it must be loaded before a sheet opens.
    state::Subscription friends = h.container().listen(imFriendsProvider, [](const auto &) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.container().read(imFriendsProvider).hasValue(); }, 5000));
    design::ModalHost *host = h.app()->modalHost();
    // Rows, like menu buttons, are areas of one widget: the row is scrolled into view and clicked
    // by position, and the sheet that opens is returned.
    const auto openSheet = [&](int index) -> QWidget * {
        auto *list = child<ImGroupMemberListView>(page, u"groupMemberList"_s);
        const QPoint row = list->rowRect(index).center() - QPoint(40, 0);
        for (QWidget *up = list->parentWidget(); up; up = up->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                const QPoint at = list->mapTo(scroll->widget(), row);
                scroll->ensureVisible(at.x(), at.y());
            }
        }
        QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, row);
        EXPECT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 3000));
        return host->topContent();
    };
    // Gives an empty text when the line does not exist, which is what the stranger's row below
    // expects.
    const auto closing = [](QWidget *sheet) {
        auto *line = sheet ? sheet->findChild<design::StyledLabel *>(u"groupMemberClosing"_s) : nullptr;
        return line ? line->text() : QString();
    };
    struct Case
    {
        int index;
        QString closing;
        bool form;
    };
    // Dave comes last because his sheet stays open after the loop and is used for the request.
    const Case cases[] = {
        {2, u"这是你在本群中的资料。"_s, false}, // carol herself
        {1, u"对方已是你的好友。"_s, false},     // bob
        {3, QString(), true},                   // dave, a stranger
    };
    for (const Case &c : cases) {
        QWidget *sheet = openSheet(c.index);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(closing(sheet), c.closing) << c.index;
        QWidget *send = sheet->findChild<QWidget *>(u"groupMemberSendRequest"_s);
        // A missing button and a hidden one both count as no form.
        EXPECT_EQ(send && send->isVisibleTo(sheet), c.form) << c.index;
        if (!c.form) {
            host->dismissAll();
            // The old sheet must be gone first, or openSheet would return at once with it on top.
            ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() == 0; }, 3000));
        }
    }
    QWidget *sheet = host->topContent();
    EXPECT_EQ(sheet->findChild<design::SelectableText *>(u"groupMemberNumber"_s)->text(), u"880004"_s);
    EXPECT_EQ(sheet->findChild<QWidget *>(u"groupMemberLogin"_s), nullptr); // hidden by the group
    EXPECT_EQ(sheet->findChild<QPlainTextEdit *>(u"groupMemberRemarkField"_s)->toPlainText(), u"来自群「产品讨论组」"_s);
    vt::waitFor(service->clearRequests());
    const qsizetype before = h.notices.size();
    h.click(sheet->findChild<QWidget *>(u"groupMemberSendRequest"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"好友申请已发送"_s);
    EXPECT_EQ(host->count(), 0);
    QJsonObject sent;
    for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
        if (request.path == u"/im/friends/request"_s)
            sent = QJsonDocument::fromJson(request.body).object();
    }
    // toInteger gives 0 for a string, so this also checks that the number is sent as a JSON
    // number.
    EXPECT_EQ(sent.value("target_public_user_no").toInteger(), 880004);
    EXPECT_FALSE(sent.contains("target_login_id"));
    EXPECT_EQ(sent.value("remark").toString(), u"来自群「产品讨论组」"_s);
}

// A stranger whose number and login the group both shows: the sheet shows both, and the request asks
// by the number alone.
TEST_F(ImGroupManagePageTest, TheMemberSheetAsksByTheNumberWhenBothAreShown)
{
    // The group is left as seeded here, with contacts visible, unlike in the test before.
    vt::ScreensHarness h(*service, as(tokenOf(vt::kCarol)));
    ImGroupManagePage *page = openManage(h);
    ASSERT_NE(page, nullptr);
    state::Subscription friends = h.container().listen(imFriendsProvider, [](const auto &) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.container().read(imFriendsProvider).hasValue(); }, 5000));
    auto *list = child<ImGroupMemberListView>(page, u"groupMemberList"_s);
    const QPoint row = list->rowRect(3).center() - QPoint(40, 0); // dave
    for (QWidget *up = list->parentWidget(); up; up = up->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
            const QPoint at = list->mapTo(scroll->widget(), row);
            scroll->ensureVisible(at.x(), at.y());
        }
    }
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, row);
    design::ModalHost *host = h.app()->modalHost();
    ASSERT_TRUE(QTest::qWaitFor([host] { return host->count() > 0; }, 3000));
    QWidget *sheet = host->topContent();
    EXPECT_EQ(sheet->findChild<design::SelectableText *>(u"groupMemberNumber"_s)->text(), u"880004"_s);
    EXPECT_EQ(sheet->findChild<design::SelectableText *>(u"groupMemberLogin"_s)->text(), u"dave"_s);
    vt::waitFor(service->clearRequests());
    const qsizetype before = h.notices.size();
    h.click(sheet->findChild<QWidget *>(u"groupMemberSendRequest"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"好友申请已发送"_s);
    QJsonObject sent;
    for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
        if (request.path == u"/im/friends/request"_s)
            sent = QJsonDocument::fromJson(request.body).object();
    }
    EXPECT_EQ(sent.value("target_public_user_no").toInteger(), 880004);
    // The login is on the sheet this time, so its absence here shows a choice between two known
    // values.
    EXPECT_FALSE(sent.contains("target_login_id"));
}

// The invite sheet sends the ticked friends in the order they were first ticked.
TEST_F(ImGroupManagePageTest, TheInviteSheetKeepsTheOrderOfTicking)
{
    QList<ImFriend> friends;
    // These ids need not exist at the service: the sheet works on the list it is given and is
    // tested without an app around it.
    for (qint64 id : {11, 12, 13}) {
        ImFriend person;
        person.id = id;
        person.loginId = u"u"_s + QString::number(id);
        friends.append(person);
    }
    ImGroupInviteFriendsSheet sheet(friends);
    const auto tick = [&sheet](qint64 id) { vt::ScreensHarness::click(sheet.findChild<QWidget *>(u"inviteFriend:"_s + QString::number(id))); };
    // With nothing ticked there is nobody to invite, so confirming is disabled.
    EXPECT_FALSE(sheet.findChild<QWidget *>(u"groupInviteConfirm"_s)->isEnabled());
    // The selection grows to 13, 11, 12; the second click on 13 unticks it and leaves 11, 12.
    tick(13);
    tick(11);
    tick(12);
    tick(13);
    EXPECT_EQ(sheet.selection(), (QList<qint64>{11, 12}));
    EXPECT_TRUE(sheet.findChild<QWidget *>(u"groupInviteConfirm"_s)->isEnabled());

    ImGroupInviteFriendsSheet empty({});
    EXPECT_NE(empty.findChild<QWidget *>(u"groupInviteNoCandidates"_s), nullptr);
    EXPECT_FALSE(empty.findChild<QWidget *>(u"groupInviteConfirm"_s)->isEnabled());
}

// Also leaves a picture of the page as its owner sees it in $VELMORA_SCREENSHOT_DIR when that is set;
// under Xvfb with the xcb platform it is what the X server shows (docs/screenshots/im/group-manage-owner-zh.png):
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb VELMORA_SCREENSHOT_DIR=<dir>
//       build/tests/features/im/groups/im_group_manage_page_test --gtest_filter=*Invalid*
TEST_F(ImGroupManagePageTest, AnInvalidIdLoadsNothingAndAFailedLoadRetries)
{
    vt::ScreensHarness h(*service, as(tokenOf(vt::kAlice)));
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        openManage(h);
        QTest::qWait(800); // the slide in and the last paint
        QWidget *window = h.entry->window();
        // With xcb the picture is taken from the X server's screen; on other platforms the window
        // paints itself into the picture, which needs no screen.
        QPixmap shot = QGuiApplication::platformName() == u"xcb"_s ? window->screen()->grabWindow(window->winId())
                                                                    : window->grab();
        ASSERT_TRUE(shot.save(QDir(dir).filePath(u"group-manage-owner-zh.png"_s)));
        // Back to where the test would begin without the picture, since the steps below expect to
        // start from home.
        h.router().pop();
    }

    // Drops the requests made for the picture, which would otherwise fail the check that the
    // invalid page asks for no group.
    vt::waitFor(service->clearRequests());
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.routeName() == u"home"_s; }, 5000));
    // "abc" is not a numeric id, so the page has to stop before it calls the service.
    async::fireAndForget(h.router().push(u"/im/chat/abc/group-manage"_s), "test");
    ASSERT_TRUE(h.waitForRoute(u"imGroupManage"_s));
    auto *invalid = h.pageAs<ImGroupManagePage>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(invalid, u"groupLoadErrorText"_s); }, 5000));
    EXPECT_EQ(child<design::StyledLabel>(invalid, u"groupLoadErrorText"_s)->text(), u"无效的会话"_s);
    for (const vt::RecordedRequest &request : vt::waitFor(service->requests()))
        EXPECT_FALSE(request.path.contains(u"/group"_s)) << request.path.toStdString();
    h.router().pop();

    // The rule serves one request, so the first load fails with the given message and the retry
    // gets the service's real answer.
    vt::waitFor(service->addRule(rule(u"/im/conversations/103/group"_s, "GET", 500, QJsonObject{{"message", "服务繁忙"}})));
    async::fireAndForget(h.router().push(kManage), "test");
    ASSERT_TRUE(h.waitForRoute(u"imGroupManage"_s));
    auto *page = h.pageAs<ImGroupManagePage>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(page, u"groupLoadErrorText"_s); }, 5000));
    EXPECT_EQ(child<design::StyledLabel>(page, u"groupLoadErrorText"_s)->text(), u"加载失败：服务繁忙"_s);
    h.click(child(page, u"groupRetry"_s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(page, u"groupNameCard"_s); }, 5000));
}

} // namespace
} // namespace velmora::im

#include "im_group_manage_page_test.moc"
