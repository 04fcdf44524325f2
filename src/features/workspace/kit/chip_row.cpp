/*
 * Draws pill-shaped choices and lays them out in a row. ChipRow makes one Chip per label, in
 * order, and the position in that list is the index used by the callback, chipAt() and
 * setSelected(). A click only reports its index; the chips look different once the owner calls
 * setSelected(). Each chip paints itself from its look and its own selected flag, and its width
 * follows its text.
 */
#include "features/workspace/kit/chip_row.h"

#include "design_system/components/wrap_layout.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/painting.h"
#include "design_system/utils/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velmora::workspace {
namespace {

// The blank space on each side of the label. Measuring and painting both use it, so the two stay
// in step.
constexpr int kChipPaddingH = 12;
constexpr int kChipHeight = 32;

// The one style for measuring and painting, so the measured width fits the drawn text. Colour does
// not change the width, which is why sizeHint() can pass plain black.
design::TextStyle chipStyle(const QColor &color)
{
    return design::currentTheme().text.labelLarge.withSize(12).withWeight(500).withColor(color);
}

} // namespace

Chip::Chip(const QString &label, ChipSelectionLook look, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(look)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Fixed both ways, so a layout keeps the chip at its size hint and puts spare room elsewhere.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::setSelectedChip(bool selected)
{
    // setSelected() on the row calls this for each chip, so only those that change are repainted.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize Chip::sizeHint() const
{
    // Rounded up so that the text is not cut: a natural width of 40.2 gives 41 + 2 * 12 = 65, by
    // 32 high.
    return QSize(int(std::ceil(design::StyledText(text(), chipStyle(Qt::black), 1).naturalWidth())) + 2 * kChipPaddingH,
                 kChipHeight);
}

void Chip::paintEvent(QPaintEvent *)
{
    const design::AppTheme &theme = design::currentTheme();
    const QColor accent = QColor::fromRgba(design::tokens::kBrandBlue);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-wide border inside the widget and on whole pixels: a 65 by
    // 32 chip gets a 64 by 31 box, with a corner radius of 15.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool filled = m_look == ChipSelectionLook::filled;
    const QColor selectedFill = filled ? accent : QColor::fromRgba(design::tokens::kPaleBlue);
    painter.setPen(QPen(m_selected ? accent : design::withAlpha(theme.colors.outline, 0.4), 1));
    // Selection wins over pressing, so the pressed tint appears on unselected chips only.
    painter.setBrush(m_selected ? selectedFill
                                : (isDown() ? design::withAlpha(theme.colors.onSurface, 0.08) : theme.colors.surface));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QColor unselectedText = filled ? theme.colors.onSurfaceVariant : theme.colors.onSurface;
    const design::TextStyle style = chipStyle(m_selected ? (filled ? QColor(Qt::white) : accent) : unselectedText);
    const qreal top = (height() - style.lineHeight()) / 2;
    // The extra pixel leaves slack over the measured text: a chip 65 wide gives 65 - 24 + 1 = 42
    // for a label of 40.2.
    design::StyledText(text(), style, 1, Qt::AlignHCenter).paint(painter, QPointF(kChipPaddingH, top), width() - 2 * kChipPaddingH + 1);
}

ChipRow::ChipRow(const QStringList &labels, int selected, std::function<void(int)> onTap, const ChipRowLook &look,
                 QWidget *parent)
    : QWidget(parent)
    , m_selected(selected)
{
    QWidget *holder = this;
    if (look.oneScrollingLine) {
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("chipRowScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        // The holder grows to the viewport when the chips are narrower than the row, and keeps its
        // own minimum width, and so scrolls, when they are wider.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        holder = new QWidget;
        holder->setAutoFillBackground(false);
        auto *line = new QHBoxLayout(holder);
        line->setSpacing(look.spacing);
        line->setContentsMargins(0, 0, 0, 0);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
        setFixedHeight(kChipHeight);
        for (int i = 0; i < labels.size(); ++i)
            m_chips.append(new Chip(labels.at(i), look.selection, holder));
        for (Chip *chip : std::as_const(m_chips))
            line->addWidget(chip);
        // The trailing stretch packs the chips to the left when there is room to spare.
        line->addStretch(1);
        // The holder is handed over with its layout and chips in place, and the scroll area owns
        // it from here on.
        scroll->setWidget(holder);
        for (Chip *chip : std::as_const(m_chips)) {
            // A chip that is tapped or focused scrolls fully into view.
            connect(chip, &QAbstractButton::pressed, scroll, [scroll, chip] { scroll->ensureWidgetVisible(chip, 0, 0); });
        }
    } else {
        auto *wrap = new design::WrapLayout(this, look.spacing, look.spacing);
        wrap->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < labels.size(); ++i) {
            m_chips.append(new Chip(labels.at(i), look.selection, holder));
            wrap->addWidget(m_chips.last());
        }
    }
    for (int i = 0; i < m_chips.size(); ++i) {
        // An index that matches no chip, such as -1, leaves them all unselected.
        m_chips.at(i)->setSelectedChip(i == selected);
        // Without a callback nothing is connected, since calling an empty std::function would
        // throw.
        if (onTap)
            connect(m_chips.at(i), &QAbstractButton::clicked, this, [onTap, i] { onTap(i); });
    }
}

Chip *ChipRow::chipAt(int index) const { return index >= 0 && index < m_chips.size() ? m_chips.at(index) : nullptr; }

// Does not run the callback, so the owner can call this from inside it without a loop. The index
// is stored as given, even when no chip has it.
void ChipRow::setSelected(int index)
{
    m_selected = index;
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelectedChip(i == index);
}

// Changes the text of existing chips and never adds or removes one: with three chips and two
// labels the third keeps its text, and surplus labels are ignored. Each width depends on the text,
// so the layout is told to measure again.
void ChipRow::setLabels(const QStringList &labels)
{
    for (int i = 0; i < m_chips.size() && i < labels.size(); ++i) {
        m_chips.at(i)->setText(labels.at(i));
        m_chips.at(i)->updateGeometry();
    }
}

} // namespace velmora::workspace
