#include "design_system/utils/icons.h"

#include "core/log/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>

namespace velmora::design {
namespace {

constexpr auto kFamily = "Material Icons";

// The TrueType file is registered even when the family is installed: the font package also installs
// WOFF2 copies, and a face made from one of those is decompressed first (about 4 ms on the first icon).
QString loadFamily()
{
    const QString family = QString::fromLatin1(kFamily);
    const QStringList trueTypeFiles = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/vantrel_assets/fonts/MaterialIcons-Regular.ttf")),
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"),
    };
    for (const QString &path : trueTypeFiles) {
        if (!QFile::exists(path))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList loaded = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (!loaded.isEmpty())
            return loaded.first();
    }
    if (QFontDatabase::families().contains(family))
        return family;
    log::write(u"design", u"iconFontMissing");
    return {};
}

const QString &family()
{
    static const QString name = loadFamily();
    return name;
}

} // namespace

QFont iconFont(qreal pixelSize)
{
    QFont font(family());
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

bool iconFontAvailable() { return !family().isEmpty(); }

void paintIcon(QPainter &painter, const QRectF &box, Icon icon, const QColor &color, qreal size)
{
    painter.save();
    painter.setFont(iconFont(size));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(QChar(char16_t(icon))));
    painter.restore();
}

} // namespace velmora::design
