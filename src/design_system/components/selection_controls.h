#pragma once

#include "design_system/utils/icons.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora::design {

// A check box with its text beside it: an 18-pixel box, outlined while unchecked and filled with the
// primary colour and a check mark while checked. A click on the box or the text toggles it.
class AppCheckBox : public QAbstractButton
{
    Q_OBJECT
public:
    explicit AppCheckBox(const QString &label, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// An on/off switch, 52 by 32: a primary track with a large light thumb at the end while on, an
// outlined track with a small thumb at the start while off.
class AppSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit AppSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(52, 32); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A single-choice row of segments inside one rounded outline (40 high): the selected segment is
// filled with the secondary container colour and shows a check mark before its label. A label that
// does not fit its segment on one line takes more, up to three, and the row grows to hold them (its size
// hint follows its width), so no label is cut where three lines hold it. A click on another segment selects it and calls
// the selection callback with its index; a click on the selected one changes nothing.
class SegmentedButton : public QWidget
{
    Q_OBJECT
public:
    SegmentedButton(const QStringList &labels, int selected, std::function<void(int)> onSelected,
                    QWidget *parent = nullptr);

    QStringList labels() const { return m_labels; }
    // Replaces the labels (a language change); the selection stays.
    void setLabels(const QStringList &labels);
    int selected() const { return m_selected; }
    // Selects a segment without calling the callback; -1 selects none.
    void setSelected(int index);
    // Where a segment lies, in widget coordinates.
    QRect segmentRect(int index) const;
    // True when the segment's label does not show whole at the current width (it is cut with "…").
    bool isLabelCut(int index) const;
    // A glyph before each segment's label while it is not selected (the selected one shows the check mark).
    void setIcons(const QList<Icon> &icons);
    // The unselected labels' and the outline's colours in place of the theme's (a row on a dark surface).
    void setSurfaceColors(const QColor &label, const QColor &outline);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int segmentAt(const QPoint &point) const;

    QStringList m_labels;
    int m_selected;
    std::function<void(int)> m_onSelected;
    int m_pressed = -1;
    QList<Icon> m_icons;
    std::optional<QColor> m_labelColor;
    std::optional<QColor> m_outlineColor;
};

} // namespace velmora::design
