/*
 * Builds both titles through one helper that puts a label in a padded, full-width column; the two
 * differ only in text style and margins.
 */
#include "design_system/components/section_headers.h"

#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"

#include <QVBoxLayout>

namespace velmora::design {
namespace {

// Called from the initializer lists, where the QWidget base is already constructed and can take a
// child and a layout. The fixed vertical policy keeps spare height out of the header.
StyledLabel *padded(QWidget *owner, const QString &title, const TextStyle &style, const QMargins &padding)
{
    auto *label = new StyledLabel(title, style, owner);
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(padding);
    column->addWidget(label);
    owner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return label;
}

} // namespace

SectionHeader::SectionHeader(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_label(padded(this, title, currentTheme().text.headlineMedium, QMargins(0, 0, 0, 12)))
{
}

ListSectionHeader::ListSectionHeader(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_label(padded(this, title, currentTheme().text.labelMedium.withWeight(700), QMargins(16, 16, 16, 6)))
{
}

} // namespace velmora::design
