/*
 * Gives list pages their headers, cards, hints, spinners and rebuildable blocks, all with fixed
 * pixel measures and one shared caption grey. The section label and the card paint by hand from
 * geometry their layouts have set, so margins and painted positions must change together. To
 * rebuild a list, empty the column that imAddListBlock returned with imClearLayout, then add the
 * new rows to it.
 */
#include "features/im/screens/im_list_parts.h"

#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora::im {
namespace {

QColor greyText() { return QColor(design::tokens::kCaption); }

} // namespace

ImSectionLabel::ImSectionLabel(const QString &label, std::optional<design::Icon> icon, QWidget *trailing,
                               QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *row = new QHBoxLayout(this);
    // With an icon the text starts at 16 + 18 + 6 = 40 px. paintEvent draws the icon from x 16 to
    // 34, which leaves the gap of 6, so both places must keep the same numbers.
    row->setContentsMargins(icon ? 16 + 18 + 6 : 16, 12, 12, 6);
    m_label = new design::StyledLabel(label, theme.text.labelLarge.withColor(greyText()).withWeight(600), this);
    row->addWidget(m_label, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
}

QString ImSectionLabel::text() const { return m_label->text(); }

void ImSectionLabel::paintEvent(QPaintEvent *)
{
    if (!m_icon)
        return;
    QPainter painter(this);
    const QRect label = m_label->geometry();
    // QRect::center() gives a whole pixel, so half a pixel is added to reach its middle. A label
    // at top 12 with height 21 has center 22, and the icon spans 13.5 to 31.5, centred on 22.5
    // like the label.
    design::paintIcon(painter, QRectF(16, label.center().y() - 9 + 0.5, 18, 18), *m_icon, greyText(), 18);
}

namespace {

// White rounded card; the rows inside draw their own content.
class WhiteCard : public QWidget
{
public:
    WhiteCard(bool dividers, QWidget *parent)
        : QWidget(parent)
        , m_dividers(dividers)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        if (!m_dividers)
            return;
        painter.setPen(QPen(QColor(design::tokens::kHairline), 1));
        const QLayout *column = layout();
        // Starts at 1 because a line belongs to the row below it, so the first row gets none.
        for (int i = 1; i < column->count(); ++i) {
            const QWidget *row = column->itemAt(i)->widget();
            if (!row || !row->isVisible())
                continue;
            // A 1 px pen centred on a half pixel fills one pixel row: a row at top 48 gets its
            // line from 48 to 49.
            const qreal y = row->geometry().top() + 0.5;
            painter.drawLine(QPointF(16, y), QPointF(width() - 16, y));
        }
    }

private:
    bool m_dividers;
};

} // namespace

QWidget *imWhiteCard(const QList<QWidget *> &rows, bool dividers, QWidget *parent)
{
    auto *card = new WhiteCard(dividers, parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget *row : rows)
        column->addWidget(row);
    return card;
}

design::StyledLabel *imGreyText(const QString &text, bool centred, QWidget *parent)
{
    auto *label = new design::StyledLabel(text, design::currentTheme().text.bodyMedium.withColor(greyText()), parent);
    if (centred)
        label->setAlignment(Qt::AlignHCenter);
    return label;
}

QWidget *imCentredSpinner(int side)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 12, 0, 12);
    auto *spinner = new design::Spinner;
    spinner->setFixedSize(side, side);
    // The default side of 32 gets a stroke of 3; a side of 24 or less gets 2.
    spinner->setStrokeWidth(side > 24 ? 3 : 2);
    spinner->setObjectName(QStringLiteral("loadingSpinner"));
    row->addStretch(1);
    row->addWidget(spinner);
    row->addStretch(1);
    return box;
}

QVBoxLayout *imAddListBlock(QVBoxLayout *column, const QString &objectName, int spacing)
{
    auto *block = new QWidget;
    block->setObjectName(objectName);
    auto *items = new QVBoxLayout(block);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(spacing);
    column->addWidget(block);
    return items;
}

void imClearLayout(QLayout *layout)
{
    // takeAt(0) hands over the item and returns null once the layout is empty. Deleting an item
    // does not delete its widget, hence the separate deleteLater; until that runs, the old widget
    // is still a child of its parent.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace velmora::im
