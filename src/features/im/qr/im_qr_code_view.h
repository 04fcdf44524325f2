#pragma once

#include "features/im/qr/im_qr_matrix.h"

#include <QWidget>

#include <optional>

namespace velmora::im {

// A text's QR code on screen: black square modules without gaps on white, inside a white margin, at a
// fixed square size. A text that fits no QR code leaves the square white.
class ImQrCodeView : public QWidget
{
    Q_OBJECT
public:
    ImQrCodeView(const QString &text, int side, int margin, ImQrErrorCorrection level, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool hasCode() const { return m_matrix.has_value(); }

    QSize sizeHint() const override { return QSize(m_side, m_side); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_side;
    int m_margin;
    ImQrErrorCorrection m_level;
    std::optional<ImQrMatrix> m_matrix;
};

} // namespace velmora::im
