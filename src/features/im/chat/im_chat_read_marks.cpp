#include "features/im/chat/im_chat_read_marks.h"

#include "features/im/chat/im_chat_context.h"

#include "features/im/application/im_list_refresh.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"

#include "core/async/coalesced_runner.h"
#include "core/log/log.h"
#include "core/navigation/page.h"

#include <QPointer>

#include <utility>

namespace velmora::im {

ImChatReadMarks::ImChatReadMarks(const ImChatContext &chat, QObject *parent)
    : QObject(parent)
    , m_chat(chat)
{
    const auto self = navigation::ownerGuard(this);
    m_marks = new async::CoalescedRunner(
        [self]() -> QCoro::Task<> {
            if (!self || !self->m_chat.isOpen())
                co_return;
            auto marking = self->markNow();
            co_await marking;
        },
        kReadMarkSpacing, "im_chat", this);
}

ImChatReadMarks::~ImChatReadMarks() = default;

void ImChatReadMarks::open()
{
    m_unreadWhileAway = m_chat.hasConversation();
    if (m_reading && m_unreadWhileAway)
        m_marks->request();
}

void ImChatReadMarks::setReading(bool reading)
{
    if (reading == m_reading)
        return;
    m_reading = reading && m_chat.isOpen();
    if (m_reading && m_unreadWhileAway && m_chat.hasConversation())
        m_marks->request();
}

void ImChatReadMarks::messageArrived()
{
    if (!m_chat.isOpen())
        return;
    // A message that arrives while the window is minimised or behind another one is not read yet.
    if (m_reading)
        m_marks->request();
    else
        m_unreadWhileAway = true;
}

int ImChatReadMarks::started() const
{
    return m_marks->runs();
}

bool ImChatReadMarks::isMarking() const
{
    return !m_marks->isIdle();
}

QCoro::Task<> ImChatReadMarks::markNow()
{
    const auto self = navigation::ownerGuard(this);
    state::ProviderContainer &container = m_chat.container();
    const ImRepository repository = container.read(imRepositoryProvider);
    // The list did not count what arrived while the chat was on top; it counts what arrived before the
    // opening, or while the chat lay behind another window, so only then is it loaded again.
    const bool afterAway = std::exchange(m_unreadWhileAway, false);
    bool failed = false;
    try {
        auto read = repository.markConversationRead(m_chat.conversationId());
        co_await read;
    } catch (const std::exception &error) {
        log::write(u"im_chat", u"read_mark_failed", {{QStringLiteral("error"), error.what()}});
        failed = true;
    }
    if (self && self->m_chat.isOpen() && (afterAway || failed))
        imReloadConversationList(container);
}

} // namespace velmora::im
