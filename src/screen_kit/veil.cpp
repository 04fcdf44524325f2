/*
 * A one-item layout keeps the spinner centred at any size of the veil, and paintEvent fills the
 * area behind it with black at 13/255 opacity.
 */
#include "screen_kit/veil.h"

#include "design_system/components/spinner.h"

#include <QPainter>
#include <QVBoxLayout>

namespace velmora::kit {

BusyVeil::BusyVeil(const QString &objectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new design::Spinner, 0, Qt::AlignCenter);
}

void BusyVeil::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 0x0d));
}

} // namespace velmora::kit
