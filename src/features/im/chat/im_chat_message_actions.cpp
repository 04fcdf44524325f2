/*
 * Takes a message row's action sheet from opening to outcome. imRunChatMessageActions() asks the
 * session for the row's actions, shows them, and maps the chosen position back to an action for
 * runAction(); forwarding opens a second sheet in forwardFlow(). The view and the session can be
 * destroyed during a wait, so both travel as QPointer and are tested before they are used again. A
 * standard exception from the chosen action ends up in the log and in a notice.
 */
#include "features/im/chat/im_chat_message_actions.h"

#include "features/im/chat/im_chat_session.h"
#include "features/im/chat/message_actions.h"

#include "core/log/log.h"
#include "core/navigation/page.h"
#include "screen_kit/action_sheet.h"
#include "screen_kit/notices.h"
#include "screen_kit/tile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace velmora::im {

namespace {

kit::SheetEntry actionEntry(ImMessageAction action)
{
    kit::TileArgs tile;
    // There is no default case, so a compiler can warn about an enumerator that is not handled;
    // such an action would get a tile with neither icon nor title set.
    switch (action) {
    case ImMessageAction::copy:
        tile.icon = design::Icon::copy;
        tile.title = QStringLiteral("复制");
        break;
    case ImMessageAction::resend:
        tile.icon = design::Icon::refresh;
        tile.title = QStringLiteral("重新发送");
        break;
    case ImMessageAction::quote:
        tile.icon = design::Icon::reply;
        tile.title = QStringLiteral("引用");
        break;
    case ImMessageAction::forward:
        tile.icon = design::Icon::forward;
        tile.title = QStringLiteral("转发");
        break;
    case ImMessageAction::recall:
        tile.icon = design::Icon::undo;
        tile.title = QStringLiteral("撤回");
        break;
    }
    return kit::SheetEntry{tile};
}

void noticeIfShown(const QPointer<QWidget> &view, const QString &text)
{
    // Empty text means there is nothing to tell, and a view destroyed meanwhile drops the notice
    // silently.
    if (!text.isEmpty() && view)
        kit::showPlainNotice(view, text);
}

QCoro::Task<> forwardFlow(QPointer<QWidget> view, QPointer<ImChatSession> session, qint64 messageId)
{
    // Kept in this coroutine's frame for the whole flow: the position chosen later refers to this
    // list, even when the conversation list is reloaded while the sheet is open. `session` must be
    // alive on entry.
    const ImForwardTargets targets = session->messages()->forwardTargets();
    if (targets.conversations.isEmpty()) {
        noticeIfShown(view, targets.notice);
        co_return;
    }
    QList<kit::SheetEntry> entries;
    for (const ImConversation &conversation : targets.conversations) {
        kit::TileArgs tile;
        const bool group = conversation.isGroupConversation();
        tile.icon = group ? design::Icon::groups : design::Icon::person;
        const QString title = conversation.title.trimmed();
        // A title of blanks only is treated as missing: conversation 42 then shows as "会话 #42".
        tile.title = title.isEmpty() ? QStringLiteral("会话 #%1").arg(conversation.id) : title;
        tile.subtitle = group ? QStringLiteral("群聊") : QStringLiteral("单聊");
        entries.append(kit::SheetEntry{tile});
    }
    auto picking = kit::showActionSheet(view, std::move(entries), std::nullopt, QStringLiteral("转发到"));
    const int chosen = co_await picking;
    // A negative value means nothing was chosen. Otherwise it is a position in `entries`, which
    // holds one tile per target in the same order, so 2 stands for targets.conversations.at(2).
    if (chosen < 0 || !view || !session)
        co_return;
    auto forwarding = session->messages()->forward(targets.conversations.at(chosen).id, messageId);
    const QString notice = co_await forwarding;
    noticeIfShown(view, notice);
}

QCoro::Task<> runAction(QPointer<QWidget> view, QPointer<ImChatSession> session, ImMessageAction action,
                        ImChatEntry row)
{
    // A row without a content type is handled as text. Only the copy action uses this lower-cased
    // form.
    const QString type = row.contentType.value_or(QStringLiteral("text")).toLower();
    switch (action) {
    case ImMessageAction::copy:
        // Without copyable text the clipboard keeps its content and no notice appears.
        if (const auto text = imCopyableLineText(row, type)) {
            QGuiApplication::clipboard()->setText(*text);
            noticeIfShown(view, QStringLiteral("已复制到剪贴板"));
        }
        break;
    case ImMessageAction::resend: {
        // The row may be moved away, as nothing after this case reads it.
        auto sending = session->messages()->resend(std::move(row));
        const QString notice = co_await sending;
        noticeIfShown(view, notice);
        break;
    }
    case ImMessageAction::quote:
        session->draft()->quote(row);
        break;
    case ImMessageAction::forward: {
        // A row without a service id passes 0, which the session's forward() refuses with a
        // notice; recalling below relies on the same check in recall().
        auto forwarding = forwardFlow(view, session, row.id.value_or(0));
        co_await forwarding;
        break;
    }
    case ImMessageAction::recall: {
        auto recalling = session->messages()->recall(row.id.value_or(0));
        const QString notice = co_await recalling;
        noticeIfShown(view, notice);
        break;
    }
    }
}

} // namespace

QCoro::Task<> imRunChatMessageActions(QWidget *view, ImChatSession *session, ImChatEntry row)
{
    // Wrapped before the first wait. The raw pointers are used only up to the opening of the
    // sheet.
    QPointer<QWidget> shown(view);
    QPointer<ImChatSession> alive(session);
    const QList<ImMessageAction> actions = session->messages()->actionsFor(row);
    if (actions.isEmpty())
        co_return;
    QList<kit::SheetEntry> entries;
    for (ImMessageAction action : actions)
        entries.append(actionEntry(action));
    auto picking = kit::showActionSheet(view, std::move(entries), QStringLiteral("取消"));
    const int chosen = co_await picking;
    // The tiles were added in the order of `actions`, so a position that is not negative indexes
    // that list directly. The session is needed as well as the view, since the action runs through
    // it.
    if (chosen < 0 || !shown || !alive)
        co_return;
    try {
        auto running = runAction(shown, alive, actions.at(chosen), std::move(row));
        co_await running;
    } catch (const std::exception &error) {
        // Whatever else goes wrong is told, not lost in the event loop.
        log::write(u"im_chat", u"message_action_failed", {{QStringLiteral("error"), error.what()}});
        noticeIfShown(shown, QStringLiteral("操作失败：") + QString::fromUtf8(error.what()));
    }
}

} // namespace velmora::im
