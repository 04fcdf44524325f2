#pragma once

// The small views the IM list pages (the workspace tabs, the friend and group pages) are made of besides
// the tile (screen_kit/tile.h): a section header, a white card of rows, a grey hint text, a spinner row and
// a list block rebuilt in place.

#include "design_system/utils/icons.h"
#include "screen_kit/tile.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLayout;
class QPainter;
class QVBoxLayout;

namespace velmora::design {
class StyledLabel;
}

namespace velmora::im {

// A grey label with an optional icon before it, and an optional widget at the end.
class ImSectionLabel : public QWidget
{
    Q_OBJECT
public:
    ImSectionLabel(const QString &label, std::optional<design::Icon> icon, QWidget *trailing = nullptr,
                   QWidget *parent = nullptr);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    design::StyledLabel *m_label;
    std::optional<design::Icon> m_icon;
};

// A white rounded card holding the rows one under the other, with thin dividers between them when
// asked.
QWidget *imWhiteCard(const QList<QWidget *> &rows, bool dividers, QWidget *parent = nullptr);

// A grey text, centred or not, for empty and hint lines.
design::StyledLabel *imGreyText(const QString &text, bool centred = false, QWidget *parent = nullptr);

// A spinner of `side` pixels ("loadingSpinner") centred in a row, 12 px of room above and below.
QWidget *imCentredSpinner(int side = 32);

// A widget named `objectName` added to `column`; gives its own column (no margins, items `spacing`
// apart), where a list is rebuilt in place.
QVBoxLayout *imAddListBlock(QVBoxLayout *column, const QString &objectName, int spacing);

// Empties `layout`: its items go now, their widgets from the event loop (this may run inside one of
// their own signals).
void imClearLayout(QLayout *layout);

inline constexpr QRgb kImOnlineGreen = 0xFF22C55E;

} // namespace velmora::im
