#pragma once

#include "support/fake_secure_storage.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace velmora::testing {

// Secure storage kept in one JSON file of the client's profile folder, so that a client started
// again on the same profile finds its session as a restarted client does. Test clients only: the
// values are stored in clear.
class ProfileSecureStorage : public FakeSecureStorage
{
public:
    explicit ProfileSecureStorage(QString file)
        : m_file(std::move(file))
    {
        QFile in(m_file);
        if (in.open(QIODevice::ReadOnly)) {
            const QJsonObject stored = QJsonDocument::fromJson(in.readAll()).object();
            for (auto it = stored.begin(); it != stored.end(); ++it)
                values.insert(it.key(), it.value().toString());
        }
    }

    QCoro::Task<void> write(QString key, QString value) override
    {
        co_await FakeSecureStorage::write(std::move(key), std::move(value));
        store();
    }

    QCoro::Task<void> remove(QString key) override
    {
        co_await FakeSecureStorage::remove(std::move(key));
        store();
    }

private:
    void store() const
    {
        QJsonObject object;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            object.insert(it.key(), it.value());
        QSaveFile out(m_file);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
            out.commit();
        }
    }

    QString m_file;
};

} // namespace velmora::testing
