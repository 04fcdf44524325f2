/*
 * Builds the blocks of a finance page from the theme that is current at construction. The boxed
 * blocks set a decoration and padding on their base class and fill its content column, while the
 * KPI row lays out a plain widget. The sparkline card has no child widgets: it paints a panel and
 * its label itself, then lets a shared chart painter draw in the area that remains.
 */
#include "design_system/components/finance_blocks.h"

#include "design_system/components/chart_placeholders.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/painting.h"
#include "design_system/utils/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace velmora::design {
namespace {

// The leading FF is the alpha, which QColor::fromRgba reads; without it the colour would be fully
// transparent.
constexpr QRgb kGain = 0xFF388E3C;
constexpr QRgb kLoss = 0xFFD32F2F;
constexpr qreal kPanelInset = 9; // border 1 and padding 8

// The object name lets a label be found among the children of its block. The label has no parent
// until a layout places it in a widget.
StyledLabel *label(const QString &text, const TextStyle &style, const char *name)
{
    auto *label = new StyledLabel(text, style);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Clears the margins and spacing that the style would otherwise supply, so the gaps in a row are
// just those added by hand. The row has no owner until it is added to another layout.
QHBoxLayout *bareRow()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

} // namespace

FinanceSectionCard::FinanceSectionCard(const QString &title, QWidget *content, QWidget *trailing, QWidget *parent)
    : DecoratedBox(parent)
{
    const AppTheme &theme = currentTheme();
    BoxDecoration decoration;
    decoration.fill = theme.card.color;
    decoration.borderColor = theme.card.borderColor;
    decoration.borderWidth = theme.card.borderWidth;
    decoration.radius = theme.card.radius;
    decoration.shadows = elevationShadows(theme.card.elevation, theme.card.shadowColor);
    setDecoration(decoration);
    setOuterMargins(QMargins(0, 0, 0, 10));
    setPadding(QMargins(11, 11, 11, 11)); // 12 from the card's edge: the border lies inside it

    m_title = label(title, theme.text.titleSmall.withWeight(700), "title");
    QHBoxLayout *head = bareRow();
    head->addWidget(m_title, 1, Qt::AlignVCenter);
    // A missing trailing view leaves the title the full width; a missing content still keeps the
    // gap below the title.
    if (trailing)
        head->addWidget(trailing, 0, Qt::AlignVCenter);
    contentLayout()->addLayout(head);
    contentLayout()->addSpacing(10);
    if (content)
        contentLayout()->addWidget(content);
}

FinanceMetricTile::FinanceMetricTile(const QString &labelText, const QString &value, int width, QWidget *parent)
    : DecoratedBox(parent)
{
    const AppTheme &theme = currentTheme();
    BoxDecoration decoration;
    decoration.fill = theme.colors.surface;
    decoration.borderColor = withAlpha(theme.colors.outline, 0.28);
    decoration.borderWidth = 1;
    decoration.radius = 10;
    setDecoration(decoration);
    setPadding(QMargins(10, 10, 10, 10));
    // The width covers border and padding too: at the default 156, the text gets 156 - 2 * (1 +
    // 10) = 134.
    setFixedWidth(width);
    contentLayout()->addWidget(label(labelText, theme.text.labelSmall, "label"));
    contentLayout()->addSpacing(4);
    m_value = label(value, theme.text.titleSmall.withWeight(700), "value");
    contentLayout()->addWidget(m_value);
    // As high as the wrapped value needs (or as its row, when a row stretches it).
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask for the height at the given width, and a
    // value that wraps could be cut off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

FinanceBriefingTile::FinanceBriefingTile(const QString &title, const QString &subtitle, std::function<void()> onTap,
                                         QWidget *parent)
    : DecoratedBox(parent)
{
    const AppTheme &theme = currentTheme();
    setPadding(QMargins(0, 4, 0, 4));
    // Set even when the callback is empty; the row then ignores taps but still shows its chevron.
    setTapCallback(std::move(onTap));
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    texts->addWidget(label(title, theme.text.bodyLarge, "title"));
    texts->addWidget(label(subtitle, theme.text.bodyMedium.withColor(onSurfaceVariant()), "subtitle"));
    QHBoxLayout *row = bareRow();
    row->addLayout(texts, 1);
    row->addSpacing(16);
    row->addWidget(new IconView(Icon::chevronRight, onSurfaceVariant()), 0, Qt::AlignVCenter);
    contentLayout()->addLayout(row);
}

FinanceRiskRow::FinanceRiskRow(const Args &args, QWidget *parent)
    : DecoratedBox(parent)
{
    const AppTheme &theme = currentTheme();
    BoxDecoration decoration;
    decoration.borderColor = QColor::fromRgba(tokens::kHairline);
    decoration.borderWidth = 1;
    decoration.radius = 8;
    decoration.fill = Qt::transparent;
    setDecoration(decoration);
    setOuterMargins(QMargins(0, 0, 0, 8));
    setPadding(QMargins(10, 10, 10, 10));

    auto *pill = new DecoratedBox;
    pill->setObjectName(QStringLiteral("level"));
    BoxDecoration pillLook;
    // The pill is a faint tint of the same colour that its text has in full, so one level colour
    // sets both.
    pillLook.fill = withAlpha(args.levelColor, 0.12);
    pillLook.radius = 99;
    pill->setDecoration(pillLook);
    pill->setPadding(QMargins(8, 2, 8, 2));
    auto *level = label(args.levelLabel, theme.text.labelLarge.withWeight(700).withColor(args.levelColor), "levelLabel");
    level->setMaxLines(1);
    // Holds the level at its full one-line width when the row gets narrow, so the message gives
    // way instead. The hint is read after the line limit is set.
    level->setMinimumWidth(level->sizeHint().width());
    pill->contentLayout()->addWidget(level);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_action = new ThemeButton(ButtonVariant::text, args.actionLabel);
    m_action->setEnabled(bool(args.onAction));
    // The lambda keeps its own copy because the arguments may be gone by the time of a click.
    // Calling an empty std::function would throw, so without a callback nothing is connected and
    // the button is disabled.
    if (args.onAction)
        connect(m_action, &QAbstractButton::clicked, this, [onAction = args.onAction] { onAction(); });

    QHBoxLayout *row = bareRow();
    row->addWidget(pill, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addWidget(label(args.message, theme.text.bodyMedium, "message"), 1, Qt::AlignVCenter);
    row->addWidget(m_action, 0, Qt::AlignVCenter);
    contentLayout()->addLayout(row);
}

QColor financeKpiChangeColor(const QString &change)
{
    // Only the first character decides: "+1.2%" is green, while "-0.4%", "0%" and an empty text
    // are red.
    return QColor::fromRgba(change.startsWith(QLatin1Char('+')) ? kGain : kLoss);
}

FinanceKpiDeltaRow::FinanceKpiDeltaRow(const QString &name, const QString &value, const QString &change,
                                       QWidget *parent)
    : QWidget(parent)
{
    const AppTheme &theme = currentTheme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(0);
    row->addWidget(label(name, theme.text.bodyMedium, "name"), 1, Qt::AlignVCenter);
    auto *valueLabel = label(value, theme.text.titleSmall, "value");
    // The value and the change keep at least their full width, so a long name is what shrinks in a
    // narrow row.
    valueLabel->setMinimumWidth(valueLabel->sizeHint().width());
    row->addWidget(valueLabel, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    m_change = label(change, theme.text.bodyMedium.withWeight(700).withColor(financeKpiChangeColor(change)), "change");
    m_change->setMinimumWidth(m_change->sizeHint().width());
    row->addWidget(m_change, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

FinanceSparklineCard::FinanceSparklineCard(const QString &labelText, int height,
                                           std::shared_ptr<const FinanceChartPainter> painter, QWidget *parent)
    : QWidget(parent)
    , m_label(labelText)
    , m_painter(std::move(painter))
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The height is already the fixed one, because fixing it in the constructor resizes the widget at
// once; 320 is just a preferred width.
QSize FinanceSparklineCard::sizeHint() const { return QSize(320, height()); }

QRectF FinanceSparklineCard::chartRect() const
{
    const qreal labelHeight = currentTheme().text.labelSmall.lineHeight();
    // Leaves room for one line of label and a gap of 4. With a line height of 16, a card of 320 by
    // 80 gives a chart at (9, 29) that is 302 wide and 42 high.
    return QRectF(rect()).adjusted(kPanelInset, kPanelInset + labelHeight + 4, -kPanelInset, -kPanelInset);
}

void FinanceSparklineCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintChartPanel(painter, QRectF(rect()));
    const StyledText text(m_label, currentTheme().text.labelSmall, 1);
    text.paint(painter, QPointF(kPanelInset, kPanelInset), width() - 2 * kPanelInset);
    // On a card too small for a chart the size here is zero or negative: with a line height of 16
    // that means a height of 38 or less. Panel and label are still painted then, as they are
    // without a painter.
    const QRectF chart = chartRect();
    if (!m_painter || chart.width() <= 0 || chart.height() <= 0)
        return;
    // The chart painter is told only a size, so the origin is moved to the corner of the chart
    // area first.
    painter.translate(chart.topLeft());
    m_painter->paint(painter, chart.size());
}

} // namespace velmora::design
