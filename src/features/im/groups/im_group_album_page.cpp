/*
 * Shows a group's pictures and videos taken from its messages, with an optional cover that the
 * owner can set or clear. Messages, group detail and profile arrive through three listeners, which
 * store what they get and call showState(); that method derives the display from the stored fields
 * and picks the loading, error or album pane. The cover coroutines raise a barrier over the page,
 * call the repository and invalidate the group detail, so the new cover comes back through its
 * listener. After a co_await they check a guard before touching the page.
 */
#include "features/im/groups/im_group_album_page.h"

#include "features/im/content/media_url.h"
#include "features/im/groups/im_group_album_rules.h"
#include "features/im/groups/im_group_album_view.h"
#include "features/im/groups/im_group_manage_rules.h"
#include "features/im/groups/im_group_picture.h"
#include "features/im/screens/im_fullscreen_image_viewer.h"
#include "features/im/screens/im_video_playback_dialog.h"

#include "core/async/fire_and_forget.h"
#include "core/network/api_client.h"
#include "core/platform/platform_providers.h"
#include "core/state/container_deferral.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "features/auth/application/auth_profile.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/placeholder_panes.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// Dims the whole page while the cover is being set or cleared, with a spinner in the middle. It takes
// every click and key: nothing else can start meanwhile, and it cannot be dismissed.
class AlbumBusyBarrier : public QWidget
{
public:
    explicit AlbumBusyBarrier(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"albumBusy"_s);
        setFocusPolicy(Qt::StrongFocus);
        auto *layout = new QVBoxLayout(this);
        auto *spinner = new design::Spinner;
        spinner->setColor(Qt::white);
        layout->addWidget(spinner, 0, Qt::AlignCenter);
    }

protected:
    // Black at alpha 0x8A, 138 of 255, so the page shows through at a little under half strength.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 0x8A)); }
    // Accepting an event stops Qt from passing it on to the parent page.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
    // Keeps Tab from moving the focus to a control under the barrier.
    bool focusNextPrevChild(bool) override { return false; }
};

// The title with the count line under it. The bar gives a title widget no more than its preferred
// width, so it asks for all the room there is; the lines are cut with an ellipsis.
class AlbumHeading : public QWidget
{
public:
    using QWidget::QWidget;
    // Needs the layout to be installed first, as it takes the height from it.
    QSize sizeHint() const override { return QSize(QWIDGETSIZE_MAX, layout()->sizeHint().height()); }
};

} // namespace

// Builds the panes and the barrier, subscribes, then reads the current values for the first
// display. The conversation id is parsed from the stored text because the parameter has been moved
// from by then.
ImGroupAlbumPage::ImGroupAlbumPage(state::ProviderContainer &container, QString conversationId, QString title,
                                   QWidget *parent)
    : Page(container, parent)
    , m_container(container)
    , m_conversationIdText(std::move(conversationId))
    , m_conversationId(imGroupConversationId(m_conversationIdText))
    , m_title(std::move(title))
{
    setObjectName(u"ImGroupAlbumPage"_s);
    const design::AppTheme &theme = design::currentTheme();

    auto *heading = new AlbumHeading;
    auto *headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(0, 0, 0, 0);
    headingColumn->setSpacing(0);
    auto *pageTitle = new design::StyledLabel(u"群相册"_s, theme.topBar.titleStyle);
    pageTitle->setMaxLines(1);
    // Measured as a single line at a width of 1000, so the height no longer depends on the width
    // the bar gives.
    pageTitle->setFixedHeight(pageTitle->heightForWidth(1000));
    headingColumn->addWidget(pageTitle);
    // One line high whatever it says (also while empty): the bar lays the heading out only as it resizes.
    m_subtitle = new design::StyledLabel(u"共"_s, theme.text.bodySmall.withColor(theme.colors.onSurfaceVariant));
    m_subtitle->setObjectName(u"albumCountLine"_s);
    m_subtitle->setMaxLines(1);
    m_subtitle->setFixedHeight(m_subtitle->heightForWidth(1000));
    headingColumn->addWidget(m_subtitle);
    m_more = new design::IconButton(design::Icon::moreVert, theme.topBar.foreground);
    m_more->setObjectName(u"albumMore"_s);
    // Hidden until showState() finds that the viewer owns the group.
    m_more->hide();
    connect(m_more, &QAbstractButton::clicked, this, [this] { async::fireAndForget(openMenu(), "im_groups"); });
    auto *bar = new design::AppTopBar(QString(), {m_more});
    bar->setTitleWidget(heading);

    m_stack = new QStackedWidget;
    m_loading = new kit::LoadingPane(u"加载中…"_s);
    m_stack->addWidget(m_loading);
    m_view = new ImGroupAlbumView({.pickCover = [this] { async::fireAndForget(_pickAlbumCover(), "im_groups"); },
                                   .openCover = [this](const QString &url) {
                                       async::fireAndForget(ImFullscreenImageViewer::open(this, m_container, url), "im_groups");
                                   },
                                   .openCell = [this](const ImAlbumCell &cell) { openCell(cell); }});
    m_stack->addWidget(m_view);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new design::PageScaffold(bar, m_stack));
    // A child of the page outside its layout, so it can lie over everything; setBusy() and
    // resizeEvent() give it its size.
    m_barrier = new AlbumBusyBarrier(this);
    m_barrier->hide();

    // Every change of the messages, the group or the profile shows the page again. The listeners keep
    // the values they are given: a provider is not read while it notifies.
    m_baseUrl = m_container.read(network::httpClientOptionsProvider).baseUrl;
    scope().listen(imMessagesProvider(m_conversationId), [this](const state::AsyncValue<ImMessagesPage> &messages) {
        m_messages = messages;
        showState();
    });
    scope().listen(imGroupDetailProvider(m_conversationId), [this](const state::AsyncValue<std::optional<ImGroupDetail>> &detail) {
        m_detail = detail;
        showState();
    });
    scope().listen(auth::authProfileProvider, [this](const state::AsyncValue<std::optional<auth::AuthUser>> &profile) {
        const auto &user = profile.value();
        // 0 stands for no user: the profile has no value yet, or its value holds nobody.
        m_myUserId = user && *user ? (*user)->id : 0;
        showState();
    });
    m_messages = m_container.read(imMessagesProvider(m_conversationId));
    m_detail = m_container.read(imGroupDetailProvider(m_conversationId));
    const auto profile = m_container.read(auth::authProfileProvider);
    m_myUserId = profile.value() && *profile.value() ? (*profile.value())->id : 0;
    showState();
}

QString ImGroupAlbumPage::countLine() const
{
    return m_subtitle->text();
}

// Derives the display from m_messages, m_detail and m_myUserId. Owner and cover are worked out
// before the early returns, because the menu depends on them even while the messages load or have
// failed.
void ImGroupAlbumPage::showState()
{
    const state::AsyncValue<ImMessagesPage> &messages = m_messages;
    // The group as last loaded (kept while it loads again); none while it first loads or after a failure.
    std::optional<ImGroupDetail> detail;
    if (m_detail.hasValue() && !m_detail.hasError())
        detail = *m_detail.value();
    m_owner = detail && detail->viewerIsOwner(m_myUserId);
    m_rawCover = detail ? detail->albumCoverUrl.trimmed() : QString();
    m_more->setVisible(m_owner);

    // Tested before the value: a failed reload shows the error even when older messages are still
    // held.
    if (messages.hasError()) {
        m_subtitle->setText(QString());
        // This method also runs for profile and group changes; the same error then reuses its pane
        // instead of building another.
        if (m_error && m_shownError == messages.error()) {
            m_stack->setCurrentWidget(m_error);
            return;
        }
        m_shownError = messages.error();
        auto *error = kit::loadFailurePane(kit::requestErrorMessage(messages.error()),
                                             [this] { m_container.invalidate(imMessagesProvider(m_conversationId)); });
        error->setObjectName(u"albumLoadError"_s);
        m_stack->addWidget(error);
        m_stack->setCurrentWidget(error);
        if (m_error) {
            // Later: the retry button that asked for this may be inside it.
            m_stack->removeWidget(m_error);
            m_error->deleteLater();
        }
        m_error = error;
        return;
    }
    // Covers loading without a value; while messages reload with a value held, the album stays up.
    if (!messages.hasValue()) {
        m_subtitle->setText(QString());
        m_stack->setCurrentWidget(m_loading);
        return;
    }

    const QList<ImMessage> items = imGroupAlbumItems(messages.value()->items);
    ImGroupAlbumContent content;
    // coverUrl stays unset when there is no raw url or when it resolves to nothing, so the view is
    // given a cover only with an address to load.
    if (!m_rawCover.isEmpty()) {
        const QString cover = imResolveMediaUrl(m_rawCover, m_baseUrl);
        if (!cover.isEmpty())
            content.coverUrl = cover;
    }
    content.owner = m_owner;
    for (const ImMessage &message : items)
        content.cells.append(imAlbumCellOf(message, m_baseUrl));
    content.emptyMessage = m_owner ? u"群主可通过右上角菜单上传群相册封面"_s : u"群内发送的图片与视频会出现在这里"_s;
    m_view->setContent(content);
    m_subtitle->setText(imGroupAlbumCountLine(items.size(), m_title));
    m_stack->setCurrentWidget(m_view);
}

// The barrier is sized before it is shown, raised over its siblings, then given the focus so that
// keys go to it and not to the control used last.
void ImGroupAlbumPage::setBusy(bool busy)
{
    m_busy = busy;
    m_barrier->setGeometry(rect());
    m_barrier->setVisible(busy);
    if (busy) {
        m_barrier->raise();
        m_barrier->setFocus(Qt::OtherFocusReason);
    }
}

void ImGroupAlbumPage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    m_barrier->setGeometry(rect());
}

QCoro::Task<> ImGroupAlbumPage::openMenu()
{
    // Checked here as well as through the button's visibility, because a cover change may already
    // be running.
    if (!m_owner || m_busy)
        co_return;
    // Clearing is offered by the raw url, so a cover that cannot be resolved for display can still
    // be removed.
    auto running = imRunGroupPictureSheet(
        this, {.pick = {.icon = design::Icon::photoLibrary, .title = u"上传/更换相册封面"_s},
               .clear = {.icon = design::Icon::hideImage, .title = u"清除相册封面"_s},
               .clearable = !m_rawCover.isEmpty(),
               .onPick = [this] { return _pickAlbumCover(); },
               .onClear = [this] { return _clearAlbumCover(); }});
    co_await running;
}

// Picks a file, uploads it as the cover and has the group reloaded. The barrier goes up only once
// a file is chosen, and a cancelled choice ends without a notice.
QCoro::Task<> ImGroupAlbumPage::_pickAlbumCover()
{
    platform::FileSelectionPlugin *picker = m_container.read(platform::fileSelectionPluginProvider);
    const qint64 conversationId = m_conversationId;
    if (conversationId < 1 || !picker || m_busy)
        co_return;
    auto self = navigation::ownerGuard(this);
    auto picking = imPickGroupPicture(*picker, u"选择相册封面"_s);
    const std::optional<platform::SelectedFile> picked = co_await picking;
    // m_busy is tested a second time since another change may have begun while the picker was
    // open: of two open pickers, the first to return a file sets it and the second stops here.
    if (!self || !picked || picked->path.isEmpty() || m_busy)
        co_return;
    state::ProviderContainer &container = m_container;
    QPointer<QWidget> window(this->window());
    setBusy(true);
    try {
        auto uploading = imSetGroupPicture(container.read(imRepositoryProvider), conversationId,
                                           ImGroupPicture::albumCover, picked->path);
        co_await uploading;
        // The reload depends on the window, so the group is refreshed even if the page was left
        // during the upload. The deferred step captures only the id.
        if (window)
            state::defer(container, [conversationId](state::ProviderContainer &c) {
                c.invalidate(imGroupDetailProvider(conversationId));
            });
        if (self)
            kit::showNotice(this, u"相册封面已更新"_s);
    } catch (...) {
        if (self)
            kit::showNotice(this, u"上传失败，请重试"_s);
    }
    // Reached after success and failure alike, as the catch keeps the exception in; otherwise the
    // barrier, which the user cannot dismiss, would stay up.
    if (self)
        setBusy(false);
}

// Follows the steps of _pickAlbumCover() without a file to choose: nothing is awaited before the
// barrier goes up, so a single check of m_busy is enough.
QCoro::Task<> ImGroupAlbumPage::_clearAlbumCover()
{
    const qint64 conversationId = m_conversationId;
    if (conversationId < 1 || m_busy)
        co_return;
    auto self = navigation::ownerGuard(this);
    state::ProviderContainer &container = m_container;
    QPointer<QWidget> window(this->window());
    setBusy(true);
    try {
        ImGroupPatch patch;
        patch.albumCoverUrl = QString();
        auto patching = container.read(imRepositoryProvider).patchGroup(conversationId, patch);
        co_await patching;
        if (window)
            state::defer(container, [conversationId](state::ProviderContainer &c) {
                c.invalidate(imGroupDetailProvider(conversationId));
            });
        if (self)
            kit::showNotice(this, u"已清除相册封面"_s);
    } catch (...) {
        if (self)
            kit::showNotice(this, u"清除失败，请重试"_s);
    }
    if (self)
        setBusy(false);
}

// openable() decides before either viewer starts; a cell that fails it gets a notice, so the tap
// does not look ignored.
void ImGroupAlbumPage::openCell(const ImAlbumCell &cell)
{
    if (!cell.openable()) {
        kit::showNotice(this, u"无法打开该条媒体"_s);
        return;
    }
    if (cell.video)
        async::fireAndForget(showImVideoPlaybackDialog(this, m_container, cell.mediaUrl), "im_groups");
    else
        async::fireAndForget(ImFullscreenImageViewer::open(this, m_container, cell.mediaUrl), "im_groups");
}

} // namespace velmora::im
