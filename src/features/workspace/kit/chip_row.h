#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace velmora::workspace {

// One chip: a rounded label, outlined while unselected, on pale blue in the accent colour while
// selected.
class Chip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Chip(const QString &label, QWidget *parent = nullptr);

    bool isSelectedChip() const { return m_selected; }
    void setSelectedChip(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
};

// A wrapping row of chips, 8 apart in both directions, the one at the selected index shown selected (none
// for -1). A tap on any chip, the selected one included, calls the callback with its index, so a
// second tap notifies again; the row itself does not change its selection (the page decides).
class ChipRow : public QWidget
{
    Q_OBJECT
public:
    ChipRow(const QStringList &labels, int selected, std::function<void(int)> onTap, QWidget *parent = nullptr);

    int count() const { return int(m_chips.size()); }
    Chip *chipAt(int index) const;
    int selected() const { return m_selected; }
    void setSelected(int index);
    // New labels (a change of language): the selection stays.
    void setLabels(const QStringList &labels);

private:
    QList<Chip *> m_chips;
    int m_selected;
};

} // namespace velmora::workspace
