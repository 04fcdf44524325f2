#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace velmora::platform {

// The native services that the host registers, in registration order. The module finds a service by
// name and reaches it through its interface (declared beside this header with Q_DECLARE_INTERFACE, so
// the cast works across the host/module boundary). The registry does not own the services.
class PluginRegistry
{
public:
    void add(const QString &name, QObject *service) { m_entries.append({name, service}); }

    QStringList names() const
    {
        QStringList result;
        for (const Entry &entry : m_entries)
            result.append(entry.name);
        return result;
    }

    // The service registered under `name`, nullptr when there is none or it was destroyed.
    QObject *service(const QString &name) const
    {
        for (const Entry &entry : m_entries) {
            if (entry.name == name)
                return entry.service.data();
        }
        return nullptr;
    }

    template<class Interface>
    Interface *find(const QString &name) const
    {
        return qobject_cast<Interface *>(service(name));
    }

private:
    struct Entry
    {
        QString name;
        QPointer<QObject> service;
    };
    QList<Entry> m_entries;
};

} // namespace velmora::platform
