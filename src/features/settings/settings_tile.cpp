/*
 * Lays out one row as icon, text column and optional chevron inside the base class's box, which
 * also takes the padding and the tap callback. The texts start empty and are set afterwards, so a
 * tile can be relabelled in place when the language changes.
 */
#include "features/settings/settings_tile.h"

#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::settings {

SettingsTile::SettingsTile(const Args &args, QWidget *parent)
    : DecoratedBox(parent)
{
    const design::AppTheme &theme = design::currentTheme();
    // A given colour tints the icon, the chevron and the title, while the subtitle keeps the
    // theme's colour.
    const QColor iconColor = args.color.value_or(theme.colors.onSurfaceVariant);
    const QColor titleColor = args.color.value_or(theme.colors.onSurface);
    design::BoxDecoration decoration;
    decoration.fill = Qt::transparent;
    decoration.radius = 8;
    setDecoration(decoration);
    setPadding(QMargins(16, 12, 16, 12));
    setTapCallback(args.onTap);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    contentLayout()->addLayout(row);
    row->addWidget(new design::IconView(args.icon, iconColor), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_title = new design::StyledLabel(QString(), theme.text.bodyLarge.withColor(titleColor));
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setMaxLines(1);
    texts->addWidget(m_title);
    m_subtitle = new design::StyledLabel(QString(), theme.text.bodyMedium.withColor(theme.colors.onSurfaceVariant));
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setMaxLines(2);
    // Matches the empty text it starts with; setSubtitle() is what reveals it.
    m_subtitle->hide();
    texts->addWidget(m_subtitle);
    // The stretch hands the spare width to the texts, which pushes the chevron to the right edge.
    row->addLayout(texts, 1);

    if (args.chevron) {
        m_chevron = new design::IconView(design::Icon::chevronRight, iconColor);
        row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    }
}

QString SettingsTile::title() const { return m_title->text(); }

void SettingsTile::setTitle(const QString &title) { m_title->setText(title); }

QString SettingsTile::subtitle() const { return m_subtitle->text(); }

void SettingsTile::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    // A hidden label takes no part in the layout, so a row without a subtitle keeps neither a
    // blank line nor the gap of 2.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

} // namespace velmora::settings
