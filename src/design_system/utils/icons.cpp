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

QString loadFamily()
{
    const QString family = QString::fromLatin1(kFamily);
    if (QFontDatabase::families().contains(family))
        return family;
    const QStringList candidates = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/vantrel_assets/fonts/MaterialIcons-Regular.ttf")),
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"),
    };
    for (const QString &path : candidates) {
        if (!QFile::exists(path))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList loaded = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (!loaded.isEmpty())
            return loaded.first();
    }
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
