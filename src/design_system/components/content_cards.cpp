/*
 * Builds the list rows, cards and tiles that show a title over a subtitle or body text. Each
 * constructor reads the current theme, sets up its DecoratedBox base and fills the box's content
 * layout. Most share the same pattern: row() makes a horizontal line, titleColumn() stacks two
 * labels in it, and icons go on either side. The widgets are created without a parent and get one
 * when their layouts are attached.
 */
#include "design_system/components/content_cards.h"

#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/painting.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::design {
namespace {

// Shared look of the raised cards: surface fill, the given corner radius and the shadows of
// elevation 2. The cards that use it also set kRaisedSurfaceRoom as outer margins; the others here
// have no shadow and set none.
BoxDecoration raised(qreal radius)
{
    const AppTheme &theme = currentTheme();
    BoxDecoration decoration;
    decoration.fill = theme.colors.surface;
    decoration.radius = radius;
    decoration.shadows = elevationShadows(2, theme.shadowColor);
    return decoration;
}

StyledLabel *label(const QString &text, const TextStyle &style, int maxLines, const char *name)
{
    auto *label = new StyledLabel(text, style);
    label->setMaxLines(maxLines);
    // The object name lets a label be found from outside with findChild(), which matters most for
    // HubActionTile, whose constructor keeps no pointer to its labels.
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A column of a title over a subtitle with `gap` between them.
QWidget *titleColumn(StyledLabel *title, StyledLabel *subtitle, int gap)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    // Expanding sideways, together with the stretch of 1 given by the callers, makes the text take
    // all spare width and pushes whatever follows to the trailing end.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return column;
}

// Adds the line to the parent layout, which then owns it. Margins and spacing are zero, so the
// gaps in a row are exactly those added with addSpacing().
QHBoxLayout *row(QVBoxLayout *parent)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    parent->addLayout(layout);
    return layout;
}

} // namespace

// One line of leading widget, texts, trailing widget and chevron. The leading and trailing widgets
// may be null; those given become children of this item through the layout.
AppListItem::AppListItem(const QString &title, const QString &subtitle, QWidget *leading, QWidget *trailing,
                         std::function<void()> onTap, QWidget *parent)
    : DecoratedBox(parent)
{
    const AppTheme &theme = currentTheme();
    setDecoration(raised(12));
    setOuterMargins(kRaisedSurfaceRoom);
    setPadding(QMargins(16, 16, 16, 16));
    setTapCallback(std::move(onTap));

    m_title = label(title, theme.text.titleSmall.withWeight(600), 1, "title");
    m_subtitle = label(subtitle, theme.text.bodySmall.withItalic().withColor(onSurfaceVariant()), 2, "subtitle");
    QHBoxLayout *line = row(contentLayout());
    // The gap belongs to the leading widget and goes with it: with a leading widget 24 wide the
    // text starts 40 from the padding edge, without one at 0.
    if (leading) {
        line->addWidget(leading, 0, Qt::AlignVCenter);
        line->addSpacing(16);
    }
    line->addWidget(titleColumn(m_title, m_subtitle, 0), 1, Qt::AlignVCenter);
    line->addSpacing(12);
    if (trailing)
        line->addWidget(trailing, 0, Qt::AlignVCenter);
    line->addWidget(new IconView(Icon::chevronRight, theme.colors.outline), 0, Qt::AlignVCenter);
}

// Unlike the other cards it sets no tap callback and needs no row: title and body go straight into
// the vertical content layout, one under the other.
InfoCard::InfoCard(const QString &title, const QString &body, QWidget *parent)
    : DecoratedBox(parent)
{
    const AppTheme &theme = currentTheme();
    setDecoration(raised(10));
    setOuterMargins(kRaisedSurfaceRoom);
    setPadding(QMargins(16, 16, 16, 16));
    m_title = label(title, theme.text.titleMedium.withWeight(600), 0, "title");
    m_body = label(body, theme.text.bodySmall.withColor(onSurfaceVariant()), 0, "body");
    contentLayout()->addWidget(m_title);
    contentLayout()->addWidget(m_body);
}

// A flat row: it sets no decoration or outer margins of its own, and its vertical padding is 8
// where the cards use 16.
RecordItem::RecordItem(const QString &title, const QString &subtitle, Icon icon, std::function<void()> onTap,
                       QWidget *parent)
    : DecoratedBox(parent)
{
    const AppTheme &theme = currentTheme();
    setPadding(QMargins(16, 8, 16, 8));
    setTapCallback(std::move(onTap));
    QHBoxLayout *line = row(contentLayout());
    line->addWidget(new IconView(icon, theme.colors.primary), 0, Qt::AlignVCenter);
    line->addSpacing(16);
    m_title = label(title, theme.text.titleSmall, 0, "title");
    m_subtitle = label(subtitle, theme.text.bodySmall.withColor(onSurfaceVariant()), 0, "subtitle");
    line->addWidget(titleColumn(m_title, m_subtitle, 0), 1, Qt::AlignVCenter);
    line->addSpacing(16);
    line->addWidget(new IconView(Icon::chevronRight, onSurfaceVariant()), 0, Qt::AlignVCenter);
}

PartnerCard::PartnerCard(const QString &title, const QString &subtitle, std::function<void()> onTap, QWidget *parent)
    : DecoratedBox(parent)
{
    const AppTheme &theme = currentTheme();
    const ColorScheme &colors = theme.colors;
    setDecoration(raised(10));
    setOuterMargins(kRaisedSurfaceRoom);
    setPadding(QMargins(16, 16, 16, 16));
    setTapCallback(std::move(onTap));
    // A theme may leave the container colours unset, which makes them invalid. Fill and icon
    // colour fall back separately, so a theme that sets only one of the pair mixes it with the
    // primary colour of the other.
    const QColor avatarFill = colors.primaryContainer.isValid() ? colors.primaryContainer : colors.primary;
    const QColor avatarIcon = colors.onPrimaryContainer.isValid() ? colors.onPrimaryContainer : colors.onPrimary;
    auto *avatar = new IconView(Icon::business, avatarIcon);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setBackground(avatarFill, 40, -1);
    QHBoxLayout *line = row(contentLayout());
    line->addWidget(avatar, 0, Qt::AlignVCenter);
    line->addSpacing(16);
    m_title = label(title, theme.text.titleSmall.withWeight(600), 0, "title");
    m_subtitle = label(subtitle, theme.text.bodySmall.withColor(onSurfaceVariant()), 0, "subtitle");
    // The texts end the row here; this card has no chevron although it can be tapped.
    line->addWidget(titleColumn(m_title, m_subtitle, 0), 1, Qt::AlignVCenter);
}

// A tile set apart by a thin translucent outline instead of a shadow. The icon, its colours and
// the trailing icon come from the arguments, while the text colours come from the theme.
HubActionTile::HubActionTile(const Args &args, QWidget *parent)
    : DecoratedBox(parent)
{
    const AppTheme &theme = currentTheme();
    const ColorScheme &colors = theme.colors;
    BoxDecoration decoration;
    decoration.fill = colors.surface;
    decoration.radius = 12;
    decoration.borderColor = withAlpha(colors.outline, 0.28);
    decoration.borderWidth = 1;
    setDecoration(decoration);
    setPadding(QMargins(16, 16, 16, 16));
    // The arguments are const, so the callback is copied here; the other constructors own theirs
    // and move it.
    setTapCallback(args.onTap);

    auto *icon = new IconView(args.icon, args.iconColor);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setBackground(args.iconBackground, 48, 12);
    QHBoxLayout *line = row(contentLayout());
    line->addWidget(icon, 0, Qt::AlignVCenter);
    line->addSpacing(16);
    // The only title column here with a gap, 2 between title and subtitle; the others pass 0.
    line->addWidget(titleColumn(label(args.title, theme.text.titleMedium.withWeight(600).withColor(colors.onSurface), 0,
                                      "title"),
                                label(args.subtitle, theme.text.bodySmall.withColor(onSurfaceVariant()), 0, "subtitle"),
                                2),
                    1, Qt::AlignVCenter);
    line->addSpacing(8);
    line->addWidget(new IconView(args.trailingIcon, withAlpha(colors.onSurface, 0.45)), 0, Qt::AlignVCenter);
}

} // namespace velmora::design
