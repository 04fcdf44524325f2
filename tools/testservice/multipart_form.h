#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace velmora::testservice {

// One part of a multipart/form-data body.
struct FormPart
{
    QString name;
    std::optional<QString> fileName;
    QByteArray contentType;
    QByteArray data;
};

// The parts of a multipart/form-data body, or none when the body does not follow the format of the
// Content-Type's boundary.
std::optional<QList<FormPart>> parseMultipartForm(const QByteArray &contentType, const QByteArray &body);

} // namespace velmora::testservice
