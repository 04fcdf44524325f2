#pragma once

#include "design_system/theme/text_style.h"

#include <QColor>
#include <QWidget>

namespace velmora::workspace {

// A small label on a fully rounded background: a status pill ("进行中" on pale green), a tag over a
// cover, a count ("(060)"). Plain text on one line; an optional hairline border.
class Pill : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        QColor text;
        QColor background;
        QColor border = Qt::transparent;
        qreal fontSize = 11;
        int weight = 700;
        QMargins padding{8, 3, 8, 3};
    };

    Pill(const QString &text, const Look &look, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    const Look &look() const { return m_look; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    design::TextStyle style() const;

    QString m_text;
    Look m_look;
};

} // namespace velmora::workspace
