// The desktop's camera scanner: there is no camera scanning service, so the area shows why and the paste
// box below it is the way in.

#include "features/im/qr/im_qr_camera_scanner.h"

#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {

namespace {

// Meets the scanner interface without a camera: detected is never emitted, so the view that holds
// it keeps waiting and the paste box stays the only input. It adds no signals or slots and so goes
// without Q_OBJECT.
class UnavailableQrCameraScanner : public ImQrCameraScanner
{
public:
    explicit UnavailableQrCameraScanner(QWidget *parent)
        : ImQrCameraScanner(parent)
    {
        setObjectName(u"imQrCameraUnavailable"_s);
        const design::TextTheme &text = design::currentTheme().text;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(8);
        // This stretch and the equal one at the end keep the icon and the two labels centred
        // vertically, whatever the height of the area.
        column->addStretch(1);
        column->addWidget(new design::IconView(design::Icon::noPhotography, QColor(255, 255, 255, 200), 40), 0,
                          Qt::AlignHCenter);
        auto *title = new design::StyledLabel(u"相机不可用"_s, text.titleSmall.withColor(Qt::white));
        title->setAlignment(Qt::AlignHCenter);
        column->addWidget(title);
        auto *detail = new design::StyledLabel(u"此设备不支持相机扫码，请在下方粘贴链接"_s,
                                               text.bodySmall.withColor(QColor(255, 255, 255, 180)));
        detail->setAlignment(Qt::AlignHCenter);
        column->addWidget(detail);
        column->addStretch(1);
    }

    // Nothing ever starts, so there is nothing to end, and isScanning is false before and after.
    void stop() override {}
    bool isScanning() const override { return false; }

protected:
    // A plain QWidget subclass paints no background of its own; the dark fill is what makes the
    // white icon and labels readable.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0x20, 0x20, 0x20)); }
};

} // namespace

// The parent owns the result through Qt's object tree.
ImQrCameraScanner *imMakeUnavailableQrCameraScanner(QWidget *parent)
{
    return new UnavailableQrCameraScanner(parent);
}

} // namespace velmora::im
