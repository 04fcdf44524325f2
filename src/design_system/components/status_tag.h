#pragma once

#include <QColor>
#include <QWidget>

namespace velmora::design {

enum class StatusTagVariant { success, warning, danger, neutral, info };

struct StatusTagColors
{
    QColor background;
    QColor text;
    QColor border; // the text colour at 15%
};

// The colours of a variant under the current theme (neutral text follows on-surface-variant).
StatusTagColors statusTagColors(StatusTagVariant variant);

// A small coloured label on a card: "待签署", "VERIFIED".
class StatusTag : public QWidget
{
    Q_OBJECT
public:
    StatusTag(const QString &label, StatusTagVariant variant, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    StatusTagVariant variant() const { return m_variant; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    StatusTagVariant m_variant;
};

} // namespace velmora::design
