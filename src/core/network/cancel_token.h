#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace velmora::network {

// Cancels the requests that carry it: each of them fails with HttpErrorType::cancel. Cancelling twice
// does nothing more.
class CancelToken : public QObject
{
    Q_OBJECT
public:
    static std::shared_ptr<CancelToken> create() { return std::make_shared<CancelToken>(); }

    void cancel(const QString &reason = QString())
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        m_reason = reason;
        Q_EMIT cancelled();
    }
    bool isCancelled() const { return m_cancelled; }
    const QString &reason() const { return m_reason; }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
    QString m_reason;
};

} // namespace velmora::network
