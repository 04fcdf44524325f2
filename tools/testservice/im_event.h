#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace velmora::testservice {

// What one write of the messaging side tells the users it concerns: the event socket sends
// {"event": name, "data": data} to every connection of each recipient.
struct ImEvent
{
    QString name;
    QJsonObject data;
    QList<qint64> recipients; // user ids, each once
};

using ImEventSink = std::function<void(const ImEvent &)>;

} // namespace velmora::testservice
