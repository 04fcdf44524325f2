/*
 * Lays a chat over the running call: a movable button, and a panel with message previews and an
 * input field. The message provider feeds showMessages(), which rebuilds the preview rows from
 * scratch each time. _send() adds no row itself; it invalidates that provider, and the reload
 * brings the new message in through the same listener. Taps and drags on the button end in
 * placeChildren(), which derives all positions and the widget's mask from m_expanded and
 * m_dragOffset. Without a valid conversation no child is built, so the entry points check for that
 * first.
 */
#include "features/im/call_screen/im_rtc_call_floating_chat.h"

#include "features/im/call_screen/im_rtc_call_screen_rules.h"

#include "features/im/application/im_list_refresh.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_client_msg_id.h"
#include "features/im/data/im_repository.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "core/state/container_deferral.h"
#include "design_system/components/busy_button.h"
#include "design_system/components/scroll_indicator.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/icons.h"
#include "design_system/utils/keyboard.h"
#include "screen_kit/deferral.h"
#include "screen_kit/notices.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora::im {

namespace {

constexpr int kChatButtonHeight = 44;
const QColor kChatSurface(0x22, 0x24, 0x2A, 240);

// The rounded dark card of the open panel.
class ChatPanelCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kChatSurface);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

QWidget *chatDivider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 255, 30));
    line->setPalette(palette);
    return line;
}

} // namespace

// The pill that opens and closes the panel: a tap toggles, a drag moves it.
class ImRtcCallFloatingChat::ToggleButton : public QAbstractButton
{
public:
    explicit ToggleButton(ImRtcCallFloatingChat *chat)
        : QAbstractButton(chat)
        , m_chat(chat)
    {
        setObjectName(QStringLiteral("imRtcChatButton"));
        setCursor(Qt::PointingHandCursor);
    }

    // Open, the button is a 44 by 44 square for the close icon; closed, it is 96 wide for icon and
    // text. No layout reads this: placeChildren() does, so it has to run again whenever expanded()
    // changes.
    QSize sizeHint() const override { return {m_chat->expanded() ? kChatButtonHeight : 96, kChatButtonHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x22, 0x24, 0x2A, 235));
        // Qt caps each radius at half of its side. On the 44 by 44 button both become 22, which
        // gives a circle; at 96 by 44 only the vertical one is capped, so the corners are 28 by
        // 22.
        painter.drawRoundedRect(QRectF(rect()), 28, 28);
        if (m_chat->expanded()) {
            design::paintIcon(painter, QRectF(rect()), design::Icon::close, Qt::white, 22);
            return;
        }
        design::paintIcon(painter, QRectF(12, 0, 22, height()), design::Icon::chatBubbleOutline, Qt::white, 20);
        painter.setPen(Qt::white);
        painter.setFont(design::currentTheme().text.labelLarge.font());
        painter.drawText(QRectF(40, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("会话"));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Global positions, because the button moves under the pointer during a drag and local
        // coordinates would shift along with it.
        m_pressAt = event->globalPosition();
        m_lastAt = m_pressAt;
        m_dragging = false;
        QAbstractButton::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPointF at = event->globalPosition();
        // Below 6 px of summed horizontal and vertical movement the press still counts as a tap: 3
        // right and 2 down is 5 and does nothing, 3 and 3 starts a drag.
        if (!m_dragging && (at - m_pressAt).manhattanLength() < 6)
            return;
        if (!m_dragging) {
            m_dragging = true;
            // Takes the pressed state off again, since this press will not become a click.
            setDown(false);
        }
        // m_lastAt is still the press point on the first call, so the pixels spent on reaching the
        // threshold are included and the button does not lag behind the pointer.
        m_chat->dragBy(at - m_lastAt);
        m_lastAt = at;
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release of a drag is kept from the base class, which would otherwise emit clicked()
        // and toggle the panel at the end of each move.
        if (m_dragging) {
            m_dragging = false;
            setDown(false);
            return;
        }
        QAbstractButton::mouseReleaseEvent(event);
    }

private:
    ImRtcCallFloatingChat *m_chat;
    QPointF m_pressAt;
    QPointF m_lastAt;
    bool m_dragging = false;
};

ImRtcCallFloatingChat::ImRtcCallFloatingChat(state::ProviderContainer &container, qint64 conversationId,
                                             qreal bottomInset, std::function<void()> onInteraction, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_conversationId(conversationId)
    , m_bottomInset(bottomInset)
    , m_onInteraction(std::move(onInteraction))
    , m_scope(container)
{
    // Ids below 1 mean there is no conversation. The child pointers then stay null, which is why
    // setExpanded() and placeChildren() test them and _send() tests the id.
    if (m_conversationId < 1) {
        // No conversation: nothing is drawn and the pointer passes through.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        return;
    }
    const design::AppTheme &theme = design::currentTheme();
    const design::TextStyle grey = theme.text.bodySmall.withColor(QColor(255, 255, 255, 160));

    m_panel = new ChatPanelCard(this);
    m_panel->setObjectName(QStringLiteral("imRtcChatPanel"));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    column->addWidget(new design::StyledLabel(QStringLiteral("通话中聊天"), theme.text.titleSmall.withColor(Qt::white).withWeight(600)));
    column->addWidget(chatDivider(m_panel));
    m_loading = new design::Spinner(m_panel);
    m_loading->setObjectName(QStringLiteral("imRtcChatLoading"));
    m_loading->setColor(Qt::white);
    m_loading->setFixedSize(22, 22);
    // Spinner, error, empty text and list each get stretch 1. Hidden widgets take no room in a
    // layout, so the one on show fills the space between the two dividers.
    column->addWidget(m_loading, 1, Qt::AlignCenter);
    m_error = new design::StyledLabel(QStringLiteral("加载失败"), grey, m_panel);
    m_error->setObjectName(QStringLiteral("imRtcChatError"));
    m_error->setAlignment(Qt::AlignCenter);
    column->addWidget(m_error, 1);
    m_empty = new design::StyledLabel(QStringLiteral("暂无消息"), grey, m_panel);
    m_empty->setObjectName(QStringLiteral("imRtcChatEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty, 1);
    m_list = new QScrollArea(m_panel);
    m_list->setObjectName(QStringLiteral("imRtcChatList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new design::ScrollIndicator(m_list);
    m_list->viewport()->setAutoFillBackground(false);
    auto *lines = new QWidget;
    m_lines = new QVBoxLayout(lines);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(6);
    m_lines->addStretch(1); // the list starts at the bottom
    m_list->setWidget(lines);
    // Only after setWidget(), which makes the widget fill its background (the light Window colour under
    // white text): the panel's dark card shows through instead.
    lines->setAutoFillBackground(false);
    column->addWidget(m_list, 1);
    column->addWidget(chatDivider(m_panel));

    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    m_input = new design::TextArea(QStringLiteral("发消息…"), 1, 3, m_panel);
    m_input->editor()->setObjectName(QStringLiteral("imRtcChatInput"));
    inputRow->addWidget(m_input, 1);
    m_send = new design::BusyButton(design::ButtonVariant::filled, QStringLiteral("发送"), m_panel);
    m_send->setObjectName(QStringLiteral("imRtcChatSend"));
    // A signal cannot await a coroutine, so the task is handed to fireAndForget(); _send() deals
    // with a failed request itself.
    connect(m_send, &QAbstractButton::clicked, this, [this] { async::fireAndForget(_send(), "im_rtc_chat"); });
    inputRow->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(inputRow);
    // Hidden explicitly to match m_expanded being false; otherwise the panel would appear together
    // with its parent.
    m_panel->hide();

    m_button = new ToggleButton(this);
    connect(m_button, &QAbstractButton::clicked, this, [this] { toggle(); });

    // Enter sends; Shift+Enter breaks the line.
    class SendOnEnter : public QObject
    {
    public:
        explicit SendOnEnter(ImRtcCallFloatingChat *chat)
            : QObject(chat)
            , m_chat(chat)
        {
        }
        // Returning true consumes the key, so the editor adds no line break for a message that is
        // being sent. Whatever isEnterKey() turns down goes on to the editor as usual.
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() != QEvent::KeyPress || !design::isEnterKey(static_cast<QKeyEvent *>(event)))
                return false;
            async::fireAndForget(m_chat->_send(), "im_rtc_chat");
            return true;
        }

    private:
        ImRtcCallFloatingChat *m_chat;
    };
    // The filter is a child of the chat, not of the editor, and is deleted with it.
    m_input->editor()->installEventFilter(new SendOnEnter(this));

    // Comes last because fireImmediately asks for the current value at once, and showMessages()
    // writes to the widgets built above.
    m_scope.listen(imMessagesProvider(m_conversationId), [this](const state::AsyncValue<ImMessagesPage> &page) { showMessages(page); },
                   state::ListenOptions{.fireImmediately = true});
}

ImRtcCallFloatingChat::~ImRtcCallFloatingChat() = default;

// The user's way to open and close, which reports an interaction first. A direct call of
// setExpanded() reports none.
void ImRtcCallFloatingChat::toggle()
{
    if (m_onInteraction)
        m_onInteraction();
    setExpanded(!m_expanded);
}

void ImRtcCallFloatingChat::setExpanded(bool expanded)
{
    // A repeated call with the same value stops here, so it neither scrolls the list nor takes the
    // focus again.
    if (!m_panel || m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_panel->setVisible(expanded);
    m_button->updateGeometry();
    // Before the scrolling below, since the panel's size decides how far the list can scroll.
    placeChildren();
    if (expanded) {
        m_list->verticalScrollBar()->setValue(m_list->verticalScrollBar()->maximum());
        m_input->editor()->setFocus();
    }
}

// Runs for each pointer move of a drag, so m_onInteraction can fire many times in one gesture. The
// sum is stored as it comes; limits apply only to the position worked out in placeChildren().
void ImRtcCallFloatingChat::dragBy(QPointF movement)
{
    if (m_onInteraction)
        m_onInteraction();
    m_dragOffset += movement;
    placeChildren();
}

void ImRtcCallFloatingChat::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

// Needed after every change of size, drag offset or open state, as the button's place, the panel's
// place and the mask must agree.
void ImRtcCallFloatingChat::placeChildren()
{
    if (!m_button)
        return;
    const ImRtcFloatingChatGeometry space{qreal(width()), qreal(height()), 0, m_bottomInset};
    const QSize buttonSize = m_button->sizeHint();
    m_button->setGeometry(QRect(space.buttonTopLeft(m_dragOffset, buttonSize.height()).toPoint(), buttonSize));
    QRegion taken(m_button->geometry());
    if (m_expanded) {
        m_panel->setGeometry(space.panelRect().toRect());
        taken += m_panel->geometry();
    }
    // The button can be dragged over the open panel and has to stay on top there, or it could not
    // be used to close it.
    m_button->raise();
    // The mask limits both drawing and pointer input to the button and, when open, the panel;
    // elsewhere events go to the call screen below. Making the widget transparent for the mouse
    // instead would cut off its children too. A stale mask would clip a moved button.
    setMask(taken);
}

void ImRtcCallFloatingChat::showMessages(const state::AsyncValue<ImMessagesPage> &page)
{
    // Only a first load shows the spinner. A reload that still carries its earlier value, as may
    // follow a send, leaves the list in place.
    const bool waiting = page.isLoading() && !page.hasValue();
    // An error wins over messages already at hand: the list is hidden and the error text shown.
    const bool failed = page.hasError();
    QList<ImMessage> messages;
    if (!waiting && !failed && page.hasValue())
        messages = page.value()->items;
    m_loading->setVisible(waiting);
    m_error->setVisible(failed);
    m_empty->setVisible(!waiting && !failed && messages.isEmpty());
    m_list->setVisible(!waiting && !failed && !messages.isEmpty());

    // Index 0 is the stretch that pushes the rows down, so removal starts at 1 and stops when it
    // alone is left. takeAt() hands over the item but deletes nothing, hence the two deletes for
    // row and item.
    while (m_lines->count() > 1) {
        QLayoutItem *item = m_lines->takeAt(1);
        delete item->widget();
        delete item;
    }
    // Oldest at the top, newest at the bottom.
    std::sort(messages.begin(), messages.end(), [](const ImMessage &a, const ImMessage &b) { return a.id < b.id; });
    const design::TextStyle style = design::currentTheme().text.bodySmall.withColor(Qt::white);
    for (const ImMessage &message : messages) {
        auto *line = new design::StyledLabel(imRtcCallChatPreviewLine(message), style);
        line->setObjectName(QStringLiteral("imRtcChatLine"));
        line->setMaxLines(3);
        m_lines->addWidget(line);
    }
    // Put off because the new rows have not been laid out yet, and the scroll bar's maximum would
    // still be that of the old content.
    kit::defer(m_list, [list = m_list] { list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum()); });
}

// Sends the trimmed text as one message. Button and Enter key both come here, so the m_sending
// check is what stops a second send; disabling the button alone would not hold back the key.
QCoro::Task<> ImRtcCallFloatingChat::_send()
{
    if (m_conversationId < 1 || m_sending)
        co_return;
    const QString text = m_input->editor()->toPlainText().trimmed();
    // Text of blanks only ends here, before it counts as an interaction.
    if (text.isEmpty())
        co_return;
    if (m_onInteraction)
        m_onInteraction();
    m_sending = true;
    m_send->setBusy(true);
    m_send->setEnabled(false);

    // The widget may be destroyed while the request runs. What is needed after the co_await is
    // therefore held in locals, and members are touched only once self has been checked.
    const auto self = navigation::ownerGuard(this);
    state::ProviderContainer &container = m_container;
    const qint64 conversationId = m_conversationId;
    const QString clientMsgId = imNewClientMsgId();
    bool failed = false;
    try {
        const ImRepository repository = container.read(imRepositoryProvider);
        auto sending = repository.sendMessage(conversationId, clientMsgId, text, QStringLiteral("text"));
        // One's own message is never unread: no read mark follows, as in the chat.
        co_await sending;
        if (self) {
            // Cleared only after success, so a failed message stays in the field for another try,
            // which then gets a new client id.
            m_input->editor()->clear();
            container.invalidate(imMessagesProvider(conversationId));
            // The list reloads; the IM event socket is left connected, since reconnecting it would lose
            // the events of the gap (the other side's "bye" among them).
            state::defer(container, [](state::ProviderContainer &c) { imReloadConversationList(c); });
        }
    } catch (const std::exception &) {
        // Only noted here; the notice needs the widget, and that is checked first.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        kit::showPlainNotice(this, QStringLiteral("发送失败"));
    // Reached after success and failure alike, so that the next message can be sent.
    m_sending = false;
    m_send->setBusy(false);
    m_send->setEnabled(true);
}

} // namespace velmora::im
