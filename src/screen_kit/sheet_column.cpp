#include "screen_kit/sheet_column.h"

#include "design_system/components/modal_host.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"
#include "screen_kit/scroll_body.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::kit {

design::StyledLabel *sheetTitle(const QString &text)
{
    const design::AppTheme &theme = design::currentTheme();
    return new design::StyledLabel(text, theme.text.titleLarge.withWeight(700).withColor(theme.colors.onSurface));
}

SheetColumn::SheetColumn(const QString &objectName, const QString &title, Look look)
{
    setObjectName(objectName);
    auto *inner = new QWidget;
    m_column = new QVBoxLayout(inner);
    m_column->setContentsMargins(look.margins);
    m_column->setSpacing(look.spacing);
    m_column->addWidget(sheetTitle(title));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (look.pinnedButtons) {
        layout->addWidget(scrollBody(inner), 1);
        m_buttons = new QVBoxLayout;
        m_buttons->setContentsMargins(*look.pinnedButtons);
        layout->addLayout(m_buttons);
    } else {
        layout->addWidget(scrollBody(inner));
        m_buttons = m_column;
    }
}

design::ThemeButton *SheetColumn::addButton(const QString &objectName, design::ButtonVariant variant,
                                            const QString &label)
{
    auto *button = new design::ThemeButton(variant, label);
    button->setObjectName(objectName);
    m_buttons->addWidget(button);
    return button;
}

design::ThemeButton *SheetColumn::addClosingButton(const QString &objectName, design::ButtonVariant variant,
                                                   const QString &label, std::any answer)
{
    design::ThemeButton *button = addButton(objectName, variant, label);
    connect(button, &QAbstractButton::clicked, this,
            [this, answer = std::move(answer)] { design::ModalHost::finish(this, answer); });
    return button;
}

design::ThemeButton *SheetColumn::addCancelButton(const QString &objectName)
{
    return addClosingButton(objectName, design::ButtonVariant::text, l10n::pick(u"取消"_s, u"Cancel"_s), {});
}

} // namespace velmora::kit
