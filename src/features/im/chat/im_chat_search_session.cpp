/*
 * Runs the history search and keeps its state for the screen. Each input ends in runSearch: a
 * keyword after the debounce, a submit or a new filter at once, all as a reset, and loadMore as a
 * continuation. runSearch announces the loading state, waits for the profile and the service, and
 * announces the outcome. m_generation ties an answer to its search: a reset raises it, and an
 * answer with an older number is dropped without touching the state.
 */
#include "features/im/chat/im_chat_search_session.h"

#include "features/im/chat/chat_header_rules.h"
#include "features/im/chat/chat_search_rules.h"

#include "features/auth/application/auth_profile.h"
#include "features/im/data/im_repository.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/navigation/page.h"

#include <QPointer>

namespace velmora::im {

ImChatSearchSession::ImChatSearchSession(state::ProviderContainer &container, const QString &conversationIdText,
                                         QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_conversationId(imChatConversationIdFromText(conversationIdText))
    , m_debounce(async::timeSource().createTimer())
{
    m_debounce->setSingleShot(true);
    connect(m_debounce.get(), &async::Timer::timeout, this,
            [this] { async::fireAndForget(runSearch(true), "im_chat_search"); });
}

ImChatSearchSession::~ImChatSearchSession()
{
    close();
}

// Can run more than once: on closing the screen and again from the destructors.
void ImChatSearchSession::close()
{
    m_closed = true;
    m_debounce->stop();
}

bool ImChatSearchSession::canRequest() const
{
    return imChatSearchCanRequest(m_keyword, m_filter);
}

bool ImChatSearchSession::isDebouncing() const
{
    return m_debounce->isActive();
}

void ImChatSearchSession::setKeyword(const QString &keyword)
{
    if (m_closed)
        return;
    // Stored untrimmed and at once, while the search waits. Edits at 0, 200 and 300 ms lead to one
    // search at 660 ms.
    m_keyword = keyword;
    m_debounce->start(kDebounce);
}

void ImChatSearchSession::submit()
{
    if (m_closed)
        return;
    // Stops the pending timer, or the same keyword would be searched a second time when it fires.
    m_debounce->stop();
    async::fireAndForget(runSearch(true), "im_chat_search");
}

void ImChatSearchSession::selectFilter(const std::optional<QString> &filter)
{
    if (m_closed || filter == m_filter)
        return;
    m_debounce->stop();
    m_filter = filter;
    async::fireAndForget(runSearch(true), "im_chat_search");
}

void ImChatSearchSession::loadMore()
{
    if (m_closed || m_loading || !m_hasMore || !m_nextBeforeId)
        return;
    async::fireAndForget(runSearch(false), "im_chat_search");
}

// Starts a new search when reset is true, otherwise fetches the page before m_nextBeforeId and
// appends it.
QCoro::Task<> ImChatSearchSession::runSearch(bool reset)
{
    if (m_conversationId <= 0 || m_closed)
        co_return;
    if (!canRequest()) {
        ++m_generation; // whatever is under way no longer applies
        m_results.clear();
        m_nextBeforeId.reset();
        m_hasMore = false;
        m_error.clear();
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    if (!reset && !(m_nextBeforeId && m_hasMore && !m_loading))
        co_return;
    // A continuation keeps the number of its search, so a reset that starts meanwhile invalidates
    // it too.
    if (reset)
        ++m_generation;
    const quint64 generation = m_generation;
    m_loading = true;
    m_error.clear();
    if (reset) {
        m_results.clear();
        m_nextBeforeId.reset();
        m_hasMore = false;
    }
    Q_EMIT changed();

    // The session can be destroyed while the coroutine waits. What the request needs is copied
    // into locals first, and self is tested before any member is read again.
    const auto self = navigation::ownerGuard(this);
    const QString query = m_keyword.trimmed();
    const std::optional<QString> filter = m_filter;
    const std::optional<qint64> beforeId = reset ? std::nullopt : m_nextBeforeId;
    const qint64 conversationId = m_conversationId;
    state::ProviderContainer &container = m_container;
    ++m_requests;
    ImSearchMessagesResult page;
    bool failed = false;
    try {
        auto profile = container.future(auth::authProfileProvider);
        co_await profile;
        // The search may have been replaced while the profile loaded; leaving here spares a
        // request whose answer would be dropped.
        if (!self || self->m_closed || self->m_generation != generation)
            co_return;
        const ImRepository repository = container.read(imRepositoryProvider);
        auto searching = repository.searchMessages(conversationId, query.isEmpty() ? std::nullopt : std::optional(query),
                                                   beforeId, filter);
        page = co_await searching;
    } catch (const std::exception &error) {
        log::write(u"im_chat_search", u"search_failed", {{QStringLiteral("error"), error.what()}});
        failed = true;
    } catch (...) {
        failed = true;
    }
    // The screen has gone, or a newer search has started since: this answer no longer applies.
    if (!self || self->m_closed || self->m_generation != generation)
        co_return;
    // Reached by the current search alone. A superseded one leaves m_loading as it is, since the
    // flag then belongs to its successor.
    m_loading = false;
    if (failed) {
        // A failed continuation keeps the earlier hits and the before-id, so the same page can be
        // requested again.
        m_error = QStringLiteral("搜索失败，请检查网络后重试");
        if (reset)
            m_results.clear();
    } else {
        if (reset)
            m_results.clear();
        m_results.append(page.items);
        m_hasMore = page.hasMore;
        m_nextBeforeId = page.nextBeforeId;
    }
    Q_EMIT changed();
}

} // namespace velmora::im
