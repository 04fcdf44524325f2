/*
 * Offers the user's conversations in a modal sheet and sends the invitation text to the chosen
 * one. showMeetingShareToImSheet() builds the text, waits for the sheet's answer and starts
 * sendInvitation() without waiting for it. The sheet follows the conversations provider while it
 * is open and closes with a whole ImConversation as its answer. The send works through the
 * container, so it can go on after the calling widget has gone; only its notices need that widget.
 */
#include "features/meeting/screens/meeting_share_to_im_sheet.h"

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_list_refresh.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_client_msg_id.h"
#include "features/im/data/im_conversation.h"
#include "features/im/data/im_repository.h"
#include "features/meeting/screens/meeting_screen_widgets.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "core/state/consumer_scope.h"
#include "core/state/container_deferral.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/scroll_body.h"
#include "screen_kit/tile.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// Falls back to the prefix and the id when the title is empty. Conversation 42 then reads "会话 #42"
// in the list and "#42" in the notice, as the two callers pass different prefixes.
QString conversationName(const im::ImConversation &conversation, const QString &prefix)
{
    return conversation.title.isEmpty() ? prefix + QString::number(conversation.id) : conversation.title;
}

QString sendFailedPrefix() { return l10n::pick(u"发送失败："_s, u"Send failed: "_s); }

// The sheet's content: shows the conversation list as it loads and closes with the chosen conversation.
class ShareToImSheet : public QWidget
{
public:
    explicit ShareToImSheet(state::ProviderContainer &container)
        : m_scope(container)
    {
        setObjectName(u"meetingShareToImSheet"_s);
        // The column must exist before the provider is listened to, since fireImmediately can call
        // show() from inside this constructor.
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(16, 4, 16, 16);
        m_column->setSpacing(8);
        m_scope.listen(
            im::imConversationsProvider,
            [this](const state::AsyncValue<QList<im::ImConversation>> &value) { show(value); },
            {.fireImmediately = true});
    }

private:
    // Redraws the whole sheet for each state the provider reports, so a list that loads or changes
    // while the sheet is open replaces what was there.
    void show(const state::AsyncValue<QList<im::ImConversation>> &value)
    {
        // Widgets go through deleteLater() because an update can arrive while one of them is still
        // handling an event; the layout items are plain objects and are deleted at once.
        while (QLayoutItem *item = m_column->takeAt(0)) {
            if (QWidget *widget = item->widget())
                widget->deleteLater();
            delete item;
        }
        const QList<im::ImConversation> *conversations = value.valueOrNull();
        // Tested first, so a failure is shown even if the value still holds an earlier list.
        if (value.hasError()) {
            auto *failure = meetingMutedLine(sendFailedPrefix() + kit::shownFailureText(value.error()));
            failure->setObjectName(u"meetingShareToImFailure"_s);
            m_column->addWidget(failure);
            return;
        }
        // Neither an error nor a list: still loading. A reload that keeps its previous list does
        // not come here and leaves the rows visible.
        if (!conversations) {
            m_column->addWidget(new design::Spinner, 0, Qt::AlignHCenter);
            return;
        }
        if (conversations->isEmpty()) {
            auto *empty = meetingMutedLine(
                l10n::pick(u"暂无会话，请先在消息里发起聊天"_s, u"No conversations yet. Start a chat first."_s));
            empty->setObjectName(u"meetingShareToImEmpty"_s);
            m_column->addWidget(empty);
            return;
        }
        m_column->addWidget(meetingSectionHeading(l10n::pick(u"选择会话"_s, u"Choose a chat"_s)));
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        // Each row's handler holds its own copy of the conversation, as the list belongs to the
        // provider's value and may be replaced. That copy becomes the sheet's answer, and its type
        // must stay im::ImConversation for the any_cast that reads it.
        for (const im::ImConversation &conversation : *conversations) {
            auto *row = new kit::Tile({.icon = design::Icon::chatBubbleOutline,
                                       .iconBox = design::currentTheme().colors.secondaryContainer,
                                       .title = conversationName(conversation, u"会话 #"_s),
                                       .subtitle = conversation.lastMessage,
                                       .onTap = [this, conversation] { design::ModalHost::finish(this, conversation); }});
            row->setObjectName(u"meetingShareToImRow%1"_s.arg(conversation.id));
            rows->addWidget(row);
        }
        // Takes up the spare height, so that a few rows stay together at the top.
        rows->addStretch(1);
        QScrollArea *scroll = kit::scrollBody(list);
        const QScreen *screen = QGuiApplication::primaryScreen();
        // The list gets 42 % of the height and scrolls beyond that; the cast drops the fraction,
        // so 701 gives 294.
        scroll->setFixedHeight(int((window() ? window()->height() : screen ? screen->availableSize().height() : 700) * 0.42));
        m_column->addWidget(scroll);
    }

    QVBoxLayout *m_column;
    state::ConsumerScope m_scope; // last: ends first
};

// Sends the text and reports the outcome. It is started without being awaited, so the conversation
// and the text are taken by value and live in the coroutine's own frame. The container is only a
// reference and has to outlive the send.
QCoro::Task<> sendInvitation(navigation::OwnerGuard<QWidget> context, state::ProviderContainer &container,
                             im::ImConversation conversation, QString text)
{
    try {
        const im::ImRepository repository = container.read(im::imRepositoryProvider);
        auto sending = repository.sendMessage(conversation.id, im::imNewClientMsgId(), text, u"text"_s);
        co_await sending;
        // Both updates come after the send has succeeded and go through the container, so they
        // take place even when the calling widget has gone. The second concerns this
        // conversation's messages only.
        state::defer(container, [](state::ProviderContainer &c) { im::imReloadConversationList(c); });
        container.invalidate(im::imMessagesProvider(conversation.id));
        if (context) {
            const QString name = conversationName(conversation, u"#"_s);
            kit::showNotice(context.get(), l10n::pick(u"已发送至「"_s + name + u"」"_s, u"Sent to \""_s + name + u"\""_s));
        }
    } catch (...) {
        if (context)
            kit::showNotice(context.get(), sendFailedPrefix() + kit::shownFailureText(std::current_exception()));
    }
}

} // namespace

// The strings are taken by value because they must survive the wait for the sheet. The raw context
// pointer is used only before that wait; afterwards the guard stands in for it.
QCoro::Task<> showMeetingShareToImSheet(QWidget *context, state::ProviderContainer &container,
                                        std::optional<MeetingInviteClipboardPolicy> policy,
                                        std::optional<QString> hostPassword, QString code, qint64 roomId, QString topic)
{
    design::ModalHost *host = design::ModalHost::of(context);
    // Without a modal host there is nowhere to show the sheet, so the call completes and sends
    // nothing.
    if (!host)
        co_return;
    // Made before the sheet opens, so the text is in the language active at that moment. It passes
    // no link override.
    const QString text =
        meetingInviteClipboardPlainText(hostPassword, l10n::activeLocalizations(), code, policy, topic, std::nullopt, roomId);
    const auto self = navigation::ownerGuard(context);
    auto showing = host->showSheet(new ShareToImSheet(container));
    const std::any answer = co_await showing;
    // The pointer form of any_cast gives null instead of throwing, so a sheet closed without a
    // choice sends nothing.
    if (const auto *conversation = std::any_cast<im::ImConversation>(&answer))
        async::fireAndForget(sendInvitation(self, container, *conversation, text), "meeting_lobby");
}

} // namespace velmora::meeting
