#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace velmora::design {

// Glyphs of the Material Icons font (Debian: fonts-material-design-icons-iconfont). Outlined
// variants are used where the font has them.
enum class Icon : char16_t {
    add = 0xe145,
    arrowBack = 0xe5c4,
    brokenImage = 0xe3ad,
    business = 0xe0af,
    check = 0xe5ca,
    chevronRight = 0xe5cc,
    close = 0xe5cd,
    download = 0xf090,
    errorOutline = 0xe001,
    explore = 0xe87a,
    forum = 0xe0bf,
    groups = 0xf233,
    groupsOutlined = 0xe7fc, // people_outline
    home = 0xe88a,
    moreVert = 0xe5d4,
    person = 0xe7fd,
    refresh = 0xe5d5,
    search = 0xe8b6,
    verifiedUser = 0xe8e8,
    videoCall = 0xe070,
    wifiOff = 0xe648,
};

// The icon font at a pixel size. The font is looked up once: the installed family, else the file
// shipped beside the program (data/vantrel_assets/fonts/MaterialIcons-Regular.ttf), else the Debian
// package's path.
QFont iconFont(qreal pixelSize);
bool iconFontAvailable();

// Paints the glyph centred in `box` at `size` pixels.
void paintIcon(QPainter &painter, const QRectF &box, Icon icon, const QColor &color, qreal size = 24);

} // namespace velmora::design
