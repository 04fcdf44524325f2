#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace velmora::platform {

// A failure reported by a native plug-in: a machine-readable code and a human-readable message.
class PlatformException : public std::exception
{
public:
    PlatformException(QString code, QString message)
        : m_code(std::move(code))
        , m_message(std::move(message))
        , m_what(QStringLiteral("PlatformException(%1, %2)").arg(m_code, m_message).toUtf8())
    {}

    const QString &code() const noexcept { return m_code; }
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_message;
    QByteArray m_what;
};

} // namespace velmora::platform
