/*
 * Shows a group's announcement and lets its administrators rewrite it. The constructor builds the
 * frame once and starts _reload, which stores the group in m_detail and the outcome in m_load;
 * showState then puts the matching pane in place. _edit asks for the group again, opens the
 * dialog, saves what it gives and calls _reload. m_editing spans that whole run, m_saving the part
 * from the save on; the button follows both, the veil m_saving. After a wait, members may be
 * touched only once the owner guard has been checked.
 */
#include "features/im/groups/im_group_announcement_page.h"

#include "features/im/groups/im_group_manage_rules.h"
#include "features/im/groups/im_group_text_dialog.h"

#include "core/async/fire_and_forget.h"
#include "core/state/container_deferral.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "features/auth/application/auth_profile.h"
#include "features/im/application/im_list_refresh.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/placeholder_panes.h"
#include "screen_kit/scroll_body.h"
#include "screen_kit/veil.h"

#include <QDateTime>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// "编辑群公告": the multi-line field (5 to 12 lines, focused at once) with the stored text, "取消" and
// "保存". "保存" closes the dialog with the trimmed text, which may be empty; anything else gives no value.
QWidget *announcementEditDialog(const QString &text)
{
    auto *area = new design::TextArea(u"填写群公告（全员可见）"_s, 5, 12);
    QPlainTextEdit *edit = area->editor();
    edit->setObjectName(u"groupAnnouncementField"_s);
    edit->setPlainText(text);
    // setPlainText leaves the cursor at the start; moving it lets the user go on typing after the
    // stored text.
    edit->moveCursor(QTextCursor::End);
    // The text callback reads the editor when it is called, so it returns what has been typed by
    // then rather than the text set above.
    return imGroupTextDialog({.name = u"groupAnnouncement"_s,
                              .title = u"编辑群公告"_s,
                              .field = area,
                              .focus = edit,
                              .text = [edit] { return edit->toPlainText(); }})
        .content;
}

// Centred: the megaphone, "暂无公告" and who may publish one.
QWidget *emptyAnnouncement(bool admin)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *pane = new QWidget;
    pane->setObjectName(u"groupAnnouncementEmpty"_s);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(24, 48, 24, 24);
    column->setSpacing(12);
    column->addWidget(new design::IconView(design::Icon::campaign, design::onSurfaceVariant(), 48), 0, Qt::AlignHCenter);
    auto *title = new design::StyledLabel(u"暂无公告"_s, theme.text.titleMedium.withWeight(700));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    // The first hint points to the button in the top bar, which showEditButton shows to
    // administrators only, so both depend on the same right.
    auto *hint = new design::StyledLabel(admin ? u"点击右上角「编辑」发布群公告"_s : u"请等待管理员发布群公告"_s,
                                         theme.text.bodyMedium.withColor(design::onSurfaceVariant()));
    hint->setObjectName(u"groupAnnouncementEmptyHint"_s);
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);
    return pane;
}

} // namespace

ImGroupAnnouncementPage::ImGroupAnnouncementPage(state::ProviderContainer &container, QString conversationId,
                                                 QWidget *parent)
    : Page(container, parent)
    , m_container(container)
    , m_conversationIdText(std::move(conversationId))
{
    setObjectName(u"ImGroupAnnouncementPage"_s);

    auto *body = new QWidget;
    auto *stack = new QGridLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *holder = new QWidget;
    m_body = new QVBoxLayout(holder);
    m_body->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(holder, 0, 0);
    m_veil = new kit::BusyVeil(u"groupAnnouncementSaving"_s);
    m_veil->hide();
    // The veil shares the holder's grid cell and is added after it, so it lies on top of the text
    // and covers it when shown.
    stack->addWidget(m_veil, 0, 0);

    m_edit = new design::ThemeButton(design::ButtonVariant::text, u"编辑"_s);
    m_edit->setObjectName(u"groupAnnouncementEdit"_s);
    connect(m_edit, &QAbstractButton::clicked, this, [this] { async::fireAndForget(_edit(), "im_groups"); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new design::PageScaffold(new design::AppTopBar(u"群公告"_s, {m_edit}), body));

    // "编辑" follows the signed-in profile; the group's roles change only at the next load.
    scope().listen(auth::authProfileProvider, [self = navigation::ownerGuard(this)](const auto &) {
        // While a load runs or has failed, the pane does not depend on the profile, and the next
        // showState reads it afresh anyway.
        if (self && self->m_load.isDone())
            self->showState();
    });
    showState();
    async::fireAndForget(_reload(), "im_groups");
}

// Gives 0 when the profile has no value or holds no user, so callers need no separate case for a
// signed-out viewer.
qint64 ImGroupAnnouncementPage::viewerId() const
{
    const auto profile = m_container.read(auth::authProfileProvider);
    const auto &user = profile.value();
    return user && *user ? (*user)->id : 0;
}

bool ImGroupAnnouncementPage::viewerIsAdmin() const
{
    return m_detail && m_detail->viewerIsAdmin(viewerId());
}

// Draws the pane twice: once after start has set the new state, once after the request has ended
// either way. Request errors end up in m_load instead of leaving the coroutine, so _edit can await
// it without handling them.
QCoro::Task<> ImGroupAnnouncementPage::_reload()
{
    const qint64 conversationId = imGroupConversationId(m_conversationIdText);
    const bool asking = m_load.start(conversationId);
    showState();
    if (!asking)
        co_return;
    auto self = navigation::ownerGuard(this);
    try {
        auto loading = m_container.read(imRepositoryProvider).getGroupDetail(conversationId);
        std::optional<ImGroupDetail> detail = co_await loading;
        if (!self)
            co_return;
        m_detail = std::move(detail);
        m_load.finish(m_detail.has_value());
    } catch (...) {
        // A failed request can also resume after the page is gone, so this path needs the check as
        // well.
        if (!self)
            co_return;
        // The detail loaded before stays in memory but is not shown while the error stands.
        m_load.fail(kit::requestErrorMessage(std::current_exception()));
    }
    showState();
}

QCoro::Task<> ImGroupAnnouncementPage::_edit()
{
    const qint64 conversationId = imGroupConversationId(m_conversationIdText);
    // All of this is checked before the first wait and m_editing is set right after, so a second
    // tap during the check or the dialog ends here.
    if (!design::ModalHost::of(this) || m_editing || m_saving || !m_load.isDone() || conversationId < 1 || !viewerIsAdmin())
        co_return;
    m_editing = true;
    showEditButton();
    auto self = navigation::ownerGuard(this);
    QPointer<QWidget> window(this->window()); // the container lives as long as the window
    // After a wait the page may be gone, and its members with it. The coroutine therefore holds
    // its own reference to the container and its own repository value.
    state::ProviderContainer &container = m_container;
    const ImRepository repository = container.read(imRepositoryProvider);

    // The rights may have changed on the service since the page loaded: ask again before the editor
    // opens, and let the editor start from the text stored now.
    try {
        auto checking = repository.getGroupDetail(conversationId);
        std::optional<ImGroupDetail> current = co_await checking;
        if (!self)
            co_return;
        // An unchanged group leaves the pane as it is instead of building it again under the
        // reader.
        if (current != m_detail) {
            m_detail = std::move(current);
            m_load.finish(m_detail.has_value());
            showState();
        }
    } catch (...) {
        if (!self)
            co_return;
        m_editing = false;
        showEditButton();
        kit::showNotice(this, u"加载失败："_s + kit::requestErrorMessage(std::current_exception()));
        co_return;
    }
    // Without a group there is nothing to edit; each early exit from here on must release
    // m_editing, or the button stays disabled.
    if (!m_detail) {
        m_editing = false;
        showEditButton();
        co_return;
    }
    if (!viewerIsAdmin()) {
        m_editing = false;
        showEditButton();
        kit::showNotice(this, u"仅群主和管理员可以编辑群公告"_s);
        co_return;
    }

    design::ModalHost *host = design::ModalHost::of(this);
    if (!host) {
        m_editing = false;
        showEditButton();
        co_return;
    }
    auto asking = host->showDialog(announcementEditDialog(m_detail->announcement));
    const std::any answer = co_await asking;
    if (!self)
        co_return;
    // The pointer form of any_cast gives null instead of throwing when the dialog closed without a
    // text. Null means cancelled, while an empty string is a real answer and goes on to be saved.
    const QString *text = std::any_cast<QString>(&answer);
    if (!text) {
        m_editing = false;
        showEditButton();
        co_return;
    }
    const QString announcement = *text;
    m_saving = true;
    showState();
    try {
        auto saving = repository.updateGroupAnnouncement(conversationId, announcement);
        co_await saving;
        // The conversation list and the group's detail follow after the current turn, also when this
        // page has been left meanwhile.
        if (window) {
            // The callback captures only the id and gets its container as an argument, so it does
            // not need the page.
            state::defer(container, [conversationId](state::ProviderContainer &c) {
                imReloadConversationList(c);
                c.invalidate(imGroupDetailProvider(conversationId));
            });
        }
        if (self) {
            // _reload catches its own request errors, so a failed reload does not end in the
            // notice that saving failed.
            auto reloading = _reload();
            co_await reloading;
        }
        if (self)
            kit::showNotice(this, u"群公告已更新"_s);
    } catch (...) {
        if (self)
            kit::showNotice(this, u"保存失败："_s + kit::requestErrorMessage(std::current_exception()));
    }
    if (!self)
        co_return;
    m_saving = false;
    m_editing = false;
    showState();
}

// Turns m_load and m_saving into widgets. Loading and error are tested before the body, because
// buildBody needs a loaded group.
void ImGroupAnnouncementPage::showState()
{
    QWidget *next = nullptr;
    if (m_load.isLoading()) {
        next = new kit::LoadingPane(u"加载群公告…"_s);
    } else if (!m_load.error().isEmpty()) {
        next = kit::loadFailurePane(m_load.error(), [this] { async::fireAndForget(_reload(), "im_groups"); });
    } else {
        next = buildBody();
    }
    m_shown = kit::swapBody(m_body, m_shown, next);
    m_veil->setVisible(m_saving);
    showEditButton();
}

void ImGroupAnnouncementPage::showEditButton()
{
    // A group kept from an earlier load could still grant the right during a reload, so the load
    // state is asked as well.
    m_edit->setVisible(m_load.isDone() && viewerIsAdmin());
    m_edit->setEnabled(!m_saving && !m_editing);
}

// Needs m_detail to hold a value, which it reads without a check.
QWidget *ImGroupAnnouncementPage::buildBody() const
{
    const design::AppTheme &theme = design::currentTheme();
    auto *content = new QWidget;
    content->setObjectName(u"groupAnnouncementBody"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 16, 0, 24);
    column->setSpacing(12);
    const QString updated = imGroupAnnouncementUpdatedLabel(m_detail->announcementUpdatedAt);
    if (!updated.isEmpty()) {
        auto *line = new design::StyledLabel(u"更新于 "_s + updated,
                                             theme.text.bodySmall.withColor(design::onSurfaceVariant()));
        line->setObjectName(u"groupAnnouncementUpdated"_s);
        column->addWidget(line);
    }
    if (!m_detail->announcement.isEmpty()) {
        auto *text = new design::SelectableText;
        text->setObjectName(u"groupAnnouncementText"_s);
        text->setContent(m_detail->announcement, theme.text.bodyLarge.withColor(theme.colors.onSurface));
        column->addWidget(text);
    } else {
        column->addWidget(emptyAnnouncement(viewerIsAdmin()));
    }
    column->addStretch(1);

    return kit::scrollBody(content);
}

// In the pattern MM is the month and mm the minutes: 60 gives "1970-01-01 00:01" where local time
// is UTC. For 0 or a negative number the result is empty and buildBody leaves the whole line out.
QString imGroupAnnouncementUpdatedLabel(qint64 epochSeconds)
{
    if (epochSeconds < 1)
        return QString();
    return QDateTime::fromSecsSinceEpoch(epochSeconds).toString(u"yyyy-MM-dd HH:mm"_s);
}

} // namespace velmora::im
