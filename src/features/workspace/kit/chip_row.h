#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace velmora::workspace {

// How a chip shows its selection: on pale blue in the accent colour (`pale`), or filled with the accent
// colour under a white label (`filled`).
enum class ChipSelectionLook { pale, filled };

// One chip: a rounded label, outlined while unselected (a muted label under `filled`), and selected as
// its look says.
class Chip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Chip(const QString &label, ChipSelectionLook look = ChipSelectionLook::pale, QWidget *parent = nullptr);

    bool isSelectedChip() const { return m_selected; }
    void setSelectedChip(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChipSelectionLook m_look;
    bool m_selected = false;
};

// How a row lays its chips out: wrapping into lines 8 apart both ways, or one line `spacing` apart that
// scrolls sideways when it is wider than the row.
struct ChipRowLook
{
    bool oneScrollingLine = false;
    int spacing = 8;
    ChipSelectionLook selection = ChipSelectionLook::pale;
};

// A row of chips laid out as `look` says (by default wrapping, 8 apart in both directions), the one at
// the selected index shown selected (none for -1). A tap on any chip, the selected one included, calls
// the callback with its index, so a second tap notifies again; the row itself does not change its
// selection (the page decides).
class ChipRow : public QWidget
{
    Q_OBJECT
public:
    ChipRow(const QStringList &labels, int selected, std::function<void(int)> onTap, const ChipRowLook &look = {},
            QWidget *parent = nullptr);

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
