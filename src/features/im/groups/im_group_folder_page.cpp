/*
 * Draws the list of files shared in a group conversation from the message page that a provider
 * holds. The constructor builds the bar and an empty body, then subscribes; from there each change
 * of the messages passes through showMessages, which chooses a pane for loading, failure, no files
 * or the list and swaps it in. imGroupFolderItems reduces messages to plain row values and
 * buildList turns those into cards. A tap ends in open, whose coroutine may still be running after
 * the page is gone.
 */
#include "features/im/groups/im_group_folder_page.h"

#include "features/im/groups/im_group_manage_rules.h"
#include "features/im/screens/im_external_links.h"
#include "features/im/groups/im_group_folder_rules.h"
#include "features/im/screens/im_list_parts.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/placeholder_panes.h"
#include "screen_kit/scroll_body.h"
#include "screen_kit/tile.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/content/media_url.h"
#include "features/im/content/message_content_readers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// "群文件夹" and, below it, the count line; it takes all the room the bar gives it, so the count line
// is cut with an ellipsis at the bar's edge however long the group's title is.
class FolderTitle : public QWidget
{
public:
    FolderTitle()
    {
        const design::AppTheme &theme = design::currentTheme();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_title = new design::StyledLabel(u"群文件夹"_s, theme.topBar.titleStyle);
        m_title->setMaxLines(1);
        column->addWidget(m_title);
        m_count = new design::StyledLabel(QString(), theme.text.bodySmall.withColor(design::onSurfaceVariant()));
        m_count->setObjectName(u"groupFolderCount"_s);
        m_count->setMaxLines(1);
        // Hidden until showMessages has a loaded page; until then sizeHint counts the heading
        // alone.
        m_count->hide();
        column->addWidget(m_count);
    }

    design::StyledLabel *count() const { return m_count; }

    QSize sizeHint() const override
    {
        constexpr int kOneLine = 4096; // both lines are cut to one line at any width
        // isHidden tells whether the label itself was hidden, not whether it is on screen, so the
        // height is already right before the window is first shown.
        const int count = m_count->isHidden() ? 0 : m_count->heightForWidth(kOneLine);
        return {QWIDGETSIZE_MAX, m_title->heightForWidth(kOneLine) + count};
    }

private:
    design::StyledLabel *m_title;
    design::StyledLabel *m_count;
};

// A file's card: its icon in a tinted circle, the name (two lines at most), the time and sender, and
// the open-outside mark. Tapped with the mouse, Enter or Space when it has a link.
class FolderFileRow : public QWidget
{
public:
    // Without a link the row stores an empty function, and m_onTap alone then decides on focus,
    // cursor, mouse and keys. item.hasLink is not looked at again after construction.
    FolderFileRow(const ImGroupFolderItem &item, std::function<void()> onTap)
        : m_onTap(item.hasLink ? std::move(onTap) : std::function<void()>())
    {
        const design::AppTheme &theme = design::currentTheme();
        setObjectName(u"groupFolderRow:"_s + QString::number(item.messageId));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 12, 12);
        row->setSpacing(12);
        auto *icon = new design::IconView(imGroupFileIconForName(item.name), theme.colors.primary, 24);
        icon->setObjectName(u"groupFolderIcon"_s);
        icon->setBackground(kit::tintColor(), 44, -1);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *name = new design::StyledLabel(item.name, theme.text.bodyLarge.withColor(theme.colors.onSurface));
        name->setObjectName(u"groupFolderName"_s);
        name->setMaxLines(2);
        texts->addWidget(name);
        auto *meta = new design::StyledLabel(item.meta, theme.text.bodySmall.withColor(design::onSurfaceVariant()));
        meta->setObjectName(u"groupFolderMeta"_s);
        meta->setMaxLines(1);
        texts->addWidget(meta);
        row->addLayout(texts, 1);
        row->addWidget(new design::IconView(design::Icon::openInBrowser, QColor(design::tokens::kMuted), 20), 0,
                       Qt::AlignVCenter);
        // A row without a link takes no keyboard focus, so Tab skips it.
        if (m_onTap) {
            setFocusPolicy(Qt::StrongFocus);
            setCursor(Qt::PointingHandCursor);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release has to land inside the row: pressing and then dragging off cancels the tap.
        if (event->button() == Qt::LeftButton && m_onTap && rect().contains(event->position().toPoint())) {
            event->accept();
            m_onTap();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        // Key_Return is the main key and Key_Enter the one on the number pad; both count.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && m_onTap) {
            event->accept();
            m_onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Works in three steps: copy out the file messages, sort them, then map each to a row. Nothing is
// dropped after the first step, so a file message with unreadable content still gets a row.
QList<ImGroupFolderItem> imGroupFolderItems(const QList<ImMessage> &messages)
{
    QList<ImMessage> files;
    for (const ImMessage &message : messages) {
        if (message.contentType.toLower() == u"file"_s)
            files.append(message);
    }
    // Newest first, with the higher id first among equal times. Messages (time 100, id 5), (time
    // 100, id 9) and (time 200, id 1) come out as ids 1, 9, 5.
    std::stable_sort(files.begin(), files.end(), [](const ImMessage &a, const ImMessage &b) {
        return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id > b.id;
    });
    QList<ImGroupFolderItem> items;
    items.reserve(files.size());
    for (const ImMessage &message : std::as_const(files)) {
        // When the content cannot be read, the row is named "文件" and has no link, so it ignores
        // taps. When it can be read but its address resolves to an empty url, hasLink is still
        // true: the row reacts, and the tap ends in the notice of open.
        const std::optional<ImFilePayload> payload = imTryParseFilePayload(message.content);
        const QString time = imGroupFormatMessageTime(message.createdAt);
        const QString sender = u"成员 #"_s + QString::number(message.senderId);
        // Designated initializers have to follow the order of the fields in ImGroupFolderItem;
        // moving a field there means moving it here.
        items.append({.messageId = message.id,
                      .name = payload ? payload->name : u"文件"_s,
                      .hasLink = payload.has_value(),
                      .url = payload ? imResolveMediaUrl(payload->url) : QString(),
                      .meta = time.isEmpty() ? sender : time + u" · "_s + sender});
    }
    return items;
}

ImGroupFolderPage::ImGroupFolderPage(state::ProviderContainer &container, QString conversationId, QString title,
                                     QWidget *parent)
    : Page(container, parent)
    , m_container(container)
    , m_convId(imGroupConversationId(conversationId))
    , m_title(std::move(title))
{
    setObjectName(u"ImGroupFolderPage"_s);
    m_bar = new design::AppTopBar(u"群文件夹"_s);
    auto *heading = new FolderTitle;
    // The label belongs to the heading; the page keeps the pointer only to change its text and
    // visibility.
    m_count = heading->count();
    m_bar->setTitleWidget(heading);

    auto *body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new design::PageScaffold(m_bar, body));

    // Has to stay last: fireImmediately calls showMessages from within this constructor, and that
    // uses m_count, m_bar and m_body.
    scope().listen(imMessagesProvider(_convId()),
                   [this](const state::AsyncValue<ImMessagesPage> &page) { showMessages(page); },
                   state::ListenOptions{.fireImmediately = true});
}

// Rebuilds the whole body from the given state; no row is carried over from the previous call.
void ImGroupFolderPage::showMessages(const state::AsyncValue<ImMessagesPage> &page)
{
    // A reload that still holds a value does not count as waiting, so the list stays on screen
    // meanwhile. An error does replace the list, even if a value is held as well.
    const bool waiting = page.isLoading() && !page.hasValue();
    const bool failed = page.hasError();
    // The value is read only when the page is neither waiting nor failed; in those states there
    // may be none to read.
    const QList<ImGroupFolderItem> items =
        waiting || failed ? QList<ImGroupFolderItem>() : imGroupFolderItems(page.value()->items);

    m_count->setText(u"共 "_s + QString::number(items.size()) + u" 个文件 · "_s + m_title);
    // True when the present state is the opposite of the wanted one: hidden although loaded, or
    // shown although waiting or failed. The bar is thus laid out again only when the heading's
    // height changes, not on each new message.
    if (m_count->isHidden() == (!waiting && !failed)) {
        m_count->setVisible(!waiting && !failed);
        m_bar->setTitleWidget(m_bar->titleWidget()); // placed again for its new height
    }

    QWidget *next = nullptr;
    if (waiting) {
        next = new kit::LoadingPane(u"加载中…"_s);
    } else if (failed) {
        // Retry only invalidates the provider; the result comes back through the subscription made
        // in the constructor.
        next = kit::loadFailurePane(kit::requestErrorMessage(page.error()),
                                      [this] { m_container.invalidate(imMessagesProvider(_convId())); });
    } else if (items.isEmpty()) {
        next = new kit::PlaceholderPane({.icon = design::Icon::folderOpen,
                                           .title = u"暂无文件"_s,
                                           .message = u"群内分享的文档、压缩包等会出现在这里"_s});
    } else {
        next = buildList(items);
    }
    // m_shown is the pane to be replaced on the next call, so the returned pointer must be kept.
    m_shown = kit::swapBody(m_body, m_shown, next);
}

QWidget *ImGroupFolderPage::buildList(const QList<ImGroupFolderItem> &items)
{
    auto *rows = new QWidget;
    rows->setObjectName(u"groupFolderList"_s);
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 12, 0, 24);
    column->setSpacing(10);
    for (const ImGroupFolderItem &item : items) {
        // The url is copied into the callback because item refers to a list local to showMessages,
        // which is gone by the time of a tap.
        auto *row = new FolderFileRow(item, [this, url = item.url] { open(url); });
        column->addWidget(imWhiteCard({row}, false));
    }
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    column->addStretch(1);
    return kit::scrollBody(rows);
}

// The lambda captures nothing and gets what it needs as parameters. Captures would live in the
// temporary lambda object, which is gone once this statement ends, while parameters are kept in
// the coroutine's frame. The url is passed by value because the row that holds the original may be
// replaced during the wait; the container is passed by reference and must outlive the call.
void ImGroupFolderPage::open(const QString &url)
{
    const auto self = navigation::ownerGuard(this);
    async::fireAndForget(
        [](navigation::OwnerGuard<ImGroupFolderPage> self, state::ProviderContainer &container,
           QString url) -> QCoro::Task<> {
            auto opening = imLaunchExternalUrl(container, url);
            const bool opened = co_await opening;
            // The page may have been closed during the wait; the guard is then empty and the
            // notice is dropped.
            if (!opened && self)
                kit::showNotice(self.get(), u"无法打开该链接"_s);
        }(self, m_container, url),
        "im_groups");
}

} // namespace velmora::im
