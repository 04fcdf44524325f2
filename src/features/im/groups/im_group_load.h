#pragma once

#include <QString>
#include <QtGlobal>

namespace velmora::im {

// Where the load of a group stands on a page that loads the group itself (its management page, its
// announcement, the bulk friend requests): under way, failed with the text the page shows, or done.
// A page starts out loading.
class ImGroupLoad
{
public:
    // A load of the group `conversationId` begins: under way, or failed at once with "无效的会话" when
    // the id is no conversation's (below 1). Says whether there is anything to ask the service.
    bool start(qint64 conversationId);
    // The service has answered: done, or failed with "未返回群资料" when it returned no group.
    void finish(bool groupReturned);
    // The request failed; `error` is what the page says.
    void fail(QString error);

    bool isLoading() const { return m_loading; }
    // The failure's text; empty while there is none.
    const QString &error() const { return m_error; }
    // Neither under way nor failed.
    bool isDone() const { return !m_loading && m_error.isEmpty(); }

private:
    bool m_loading = true;
    QString m_error;
};

} // namespace velmora::im
