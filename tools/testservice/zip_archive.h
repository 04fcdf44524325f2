#pragma once

#include <QByteArray>
#include <QString>

namespace velmora::testservice {

// A zip archive holding one file, stored without compression (what a recording's download gives).
QByteArray storedZip(const QString &fileName, const QByteArray &content);

} // namespace velmora::testservice
