/*
 * Wraps one scanner and delivers one text at most. The scanner's detected signal leads to
 * _onDetect, which takes the first non-blank text, stops the scanner and calls m_onRawText.
 * m_handled is never reset, so scanning again takes a new view.
 */
#include "features/im/qr/im_qr_scanner_view.h"

#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"

#include <QGraphicsDropShadowEffect>
#include <QPainterPath>
#include <QRegion>

using namespace Qt::StringLiterals;

namespace velmora::im {

namespace {

constexpr int kCornerRadius = 16;

} // namespace

ImQrScannerView::ImQrScannerView(const ImQrCameraScannerFactory &makeScanner,
                                 std::function<void(const QString &)> onRawText, QWidget *parent)
    : QWidget(parent)
    , m_onRawText(std::move(onRawText))
{
    setObjectName(u"imQrScannerView"_s);
    // An empty factory falls back to the unavailable scanner, so m_scanner is set before the
    // connection below. As a child it is destroyed with this view.
    m_scanner = makeScanner ? makeScanner(this) : imMakeUnavailableQrCameraScanner(this);
    connect(m_scanner, &ImQrCameraScanner::detected, this, &ImQrScannerView::_onDetect);

    m_aim = new design::StyledLabel(u"将二维码对准框内"_s,
                                    design::currentTheme().text.bodyMedium.withColor(Qt::white), this);
    m_aim->setObjectName(u"imQrScanAim"_s);
    m_aim->setAlignment(Qt::AlignHCenter);
    auto *shadow = new QGraphicsDropShadowEffect(m_aim);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 160));
    m_aim->setGraphicsEffect(shadow);
    // Keeps the hint above the scanner, which covers the same area.
    m_aim->raise();
}

// For the texts "", "  " and " a " the callback gets "a". A set of blanks only leaves m_handled
// false, and scanning goes on.
void ImQrScannerView::_onDetect(const QStringList &rawTexts)
{
    if (m_handled)
        return;
    for (const QString &raw : rawTexts) {
        const QString text = raw.trimmed();
        if (text.isEmpty())
            continue;
        // Set before anything else: sets that arrive meanwhile are ignored.
        m_handled = true;
        // Stopped before the callback, which may open another page on top.
        m_scanner->stop();
        m_onRawText(text);
        return;
    }
}

void ImQrScannerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scanner->setGeometry(rect());
    // The label keeps 12 pixels free on each side, so a width of 300 leaves 276; below 24 the
    // width is held at 0 instead of going negative.
    m_aim->setGeometry(12, 16, std::max(0, width() - 24), m_aim->heightForWidth(std::max(0, width() - 24)));
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // The mask also clips the child widgets, which rounds the scanner's corners. It does not scale
    // with the widget, so it is rebuilt at each resize.
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

} // namespace velmora::im
