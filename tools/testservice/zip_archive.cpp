/*
 * Builds a complete one-file zip archive in memory. The checksum is computed first because the
 * local header precedes the content. The local header, content, central directory entry and end
 * record are then appended in that order, through helpers that fix the little-endian byte order.
 */
#include "zip_archive.h"

#include <QtEndian>

#include <array>

namespace velmora::testservice {
namespace {

quint32 crc32(const QByteArray &data)
{
    // Built on the first call and reused afterwards.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

QByteArray storedZip(const QString &fileName, const QByteArray &content)
{
    const QByteArray name = fileName.toUtf8();
    const quint32 crc = crc32(content);
    const quint32 size = quint32(content.size());
    constexpr quint16 kVersion = 20;
    // Flag bit 11 marks the name as UTF-8, matching toUtf8() above.
    constexpr quint16 kUtf8Names = 0x0800;
    // Packed as years since 1980, month and day: 46 << 9 | 1 << 5 | 1 = 0x5C21. Being constant, it
    // keeps output identical for equal input.
    constexpr quint16 kDosDate = (2026 - 1980) << 9 | 1 << 5 | 1;

    QByteArray zip;
    put32(zip, 0x04034b50); // local file header
    put16(zip, kVersion);
    put16(zip, kUtf8Names);
    put16(zip, 0); // stored
    put16(zip, 0); // time
    put16(zip, kDosDate);
    put32(zip, crc);
    // Compressed and uncompressed sizes are equal because the data is stored.
    put32(zip, size);
    put32(zip, size);
    put16(zip, quint16(name.size()));
    put16(zip, 0);
    zip.append(name);
    zip.append(content);

    // Must be read before the entry is appended. With name "a.txt" and 3 content bytes it is 30 +
    // 5 + 3 = 38, and centralSize becomes 46 + 5 = 51.
    const quint32 centralStart = quint32(zip.size());
    put32(zip, 0x02014b50); // central directory entry
    put16(zip, kVersion);
    put16(zip, kVersion);
    put16(zip, kUtf8Names);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, kDosDate);
    put32(zip, crc);
    put32(zip, size);
    put32(zip, size);
    put16(zip, quint16(name.size()));
    put16(zip, 0); // extra
    put16(zip, 0); // comment
    put16(zip, 0); // disk
    put16(zip, 0); // internal attributes
    put32(zip, 0); // external attributes
    put32(zip, 0); // offset of the local header
    zip.append(name);
    const quint32 centralSize = quint32(zip.size()) - centralStart;

    put32(zip, 0x06054b50); // end of central directory
    put16(zip, 0);
    put16(zip, 0);
    // Entries on this disk, then entries in total.
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, centralSize);
    put32(zip, centralStart);
    put16(zip, 0);
    return zip;
}

} // namespace velmora::testservice
