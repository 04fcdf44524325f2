#pragma once

#include "design_system/theme/text_style.h"

#include <QWidget>

namespace velmora::design {

// Plain text in a text role (never rich text), wrapped to its width, optionally cut after maxLines
// lines with an ellipsis. Height follows the width.
class StyledLabel : public QWidget
{
    Q_OBJECT
public:
    StyledLabel(const QString &text, const TextStyle &style, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    const TextStyle &style() const { return m_style; }
    void setStyle(const TextStyle &style);
    // 0 = no limit.
    void setMaxLines(int lines);
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }
    // True when the text does not fit in maxLines lines at the current width.
    bool isCut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    TextStyle m_style;
    int m_maxLines = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

} // namespace velmora::design
