#include "multipart_form.h"

namespace velmora::testservice {
namespace {

std::optional<QByteArray> boundaryOf(const QByteArray &contentType)
{
    const QList<QByteArray> pieces = contentType.split(';');
    if (pieces.isEmpty() || pieces.first().trimmed().toLower() != "multipart/form-data")
        return std::nullopt;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray piece = pieces.at(i).trimmed();
        if (piece.toLower().startsWith("boundary=")) {
            QByteArray boundary = piece.mid(9);
            if (boundary.size() >= 2 && boundary.startsWith('"') && boundary.endsWith('"'))
                boundary = boundary.mid(1, boundary.size() - 2);
            if (!boundary.isEmpty())
                return boundary;
        }
    }
    return std::nullopt;
}

// The value of `key` in a Content-Disposition header: quoted (with backslash escapes) or bare.
std::optional<QString> dispositionParameter(const QByteArray &disposition, QByteArrayView key)
{
    qsizetype pos = 0;
    while (pos < disposition.size()) {
        const qsizetype semicolon = disposition.indexOf(';', pos);
        if (semicolon < 0)
            return std::nullopt;
        pos = semicolon + 1;
        while (pos < disposition.size() && disposition.at(pos) == ' ')
            ++pos;
        const qsizetype equals = disposition.indexOf('=', pos);
        if (equals < 0)
            return std::nullopt;
        const QByteArray name = disposition.mid(pos, equals - pos).trimmed().toLower();
        pos = equals + 1;
        QByteArray value;
        if (pos < disposition.size() && disposition.at(pos) == '"') {
            ++pos;
            while (pos < disposition.size() && disposition.at(pos) != '"') {
                if (disposition.at(pos) == '\\' && pos + 1 < disposition.size())
                    ++pos;
                value += disposition.at(pos++);
            }
            ++pos;
        } else {
            const qsizetype end = disposition.indexOf(';', pos);
            value = disposition.mid(pos, end < 0 ? -1 : end - pos).trimmed();
            pos = end < 0 ? disposition.size() : end;
        }
        if (name == key)
            return QString::fromUtf8(value);
    }
    return std::nullopt;
}

} // namespace

std::optional<QList<FormPart>> parseMultipartForm(const QByteArray &contentType, const QByteArray &body)
{
    const std::optional<QByteArray> boundary = boundaryOf(contentType);
    if (!boundary)
        return std::nullopt;
    const QByteArray delimiter = "--" + *boundary;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    QList<FormPart> parts;
    for (;;) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return parts; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            return std::nullopt;
        FormPart part;
        for (const QByteArray &line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = trimmed.left(colon).trimmed().toLower();
            const QByteArray value = trimmed.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = dispositionParameter(value, "name").value_or(QString());
                part.fileName = dispositionParameter(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headEnd + 4;
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            return std::nullopt;
        part.data = body.mid(dataStart, next - dataStart);
        parts.append(std::move(part));
        pos = next + 2;
    }
}

} // namespace velmora::testservice
