#pragma once

#include <QWidget>

namespace velmora::design {

// A text between two hairlines ("or" between sign-in choices): each line takes half the free width,
// the text in the body-small role in the sign-in grey with 12 of space on both sides.
class OrDivider : public QWidget
{
    Q_OBJECT
public:
    explicit OrDivider(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // Replaces the text (a language change).
    void setText(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

} // namespace velmora::design
