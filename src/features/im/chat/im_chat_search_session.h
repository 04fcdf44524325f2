#pragma once

// One history search of a conversation without its widgets: the keyword and the type filter, the
// debounced request, the pages continued by the service's before-id key, and the state the search
// screen draws. A response to an older search never replaces the results of a newer one: each new
// search (a reset) makes the responses of the ones before it drop out.

#include "features/im/data/im_message.h"

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace velmora::async {
class Timer;
}

namespace velmora::im {

class ImChatSearchSession : public QObject
{
    Q_OBJECT
public:
    // The pause after the last change of the keyword before it is searched (the time source's timer).
    static constexpr std::chrono::milliseconds kDebounce{360};

    // `conversationIdText` is the route's text, parsed as a number (0 when it is not one); a session
    // for an id below 1 requests nothing.
    ImChatSearchSession(state::ProviderContainer &container, const QString &conversationIdText,
                        QObject *parent = nullptr);
    ~ImChatSearchSession() override;

    qint64 conversationId() const { return m_conversationId; }

    // Input. The keyword's every change restarts the debounce; a submit searches at once; a filter
    // other than the current one searches at once (none is "全部").
    void setKeyword(const QString &keyword);
    void submit();
    void selectFilter(const std::optional<QString> &filter);
    // The next page, when there is one and nothing is loading (the list scrolled near its end).
    void loadMore();
    // The screen has gone: the timer stops and nothing changes any more.
    void close();

    const QString &keyword() const { return m_keyword; }
    const std::optional<QString> &filter() const { return m_filter; }
    // A keyword that is not blank, or a filter.
    bool canRequest() const;
    const QList<ImMessage> &results() const { return m_results; }
    std::optional<qint64> nextBeforeId() const { return m_nextBeforeId; }
    bool hasMore() const { return m_hasMore; }
    bool isLoading() const { return m_loading; }
    const QString &error() const { return m_error; }
    bool isDebouncing() const;
    // Requests started so far (tests).
    int requestsStarted() const { return m_requests; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runSearch(bool reset);

    state::ProviderContainer &m_container;
    qint64 m_conversationId = 0;
    QString m_keyword;
    std::optional<QString> m_filter;
    QList<ImMessage> m_results;
    std::optional<qint64> m_nextBeforeId;
    bool m_hasMore = false;
    bool m_loading = false;
    QString m_error;
    quint64 m_generation = 0; // of the newest search; a response of another one drops out
    int m_requests = 0;
    bool m_closed = false;
    std::unique_ptr<async::Timer> m_debounce;
};

} // namespace velmora::im
