/*
 * Builds a sheet or dialog from a title, the caller's content and its buttons. The constructor
 * nests an inner column in a scroll body and settles whether the buttons go inside that body or
 * under it. The methods that add buttons all pass through addButton and buttonLayout, which makes
 * the row for side-by-side buttons when it is first needed. Closing buttons carry their answer
 * with them and hand it to the modal host on a click.
 */
#include "screen_kit/sheet_column.h"

#include "design_system/components/modal_host.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"
#include "screen_kit/scroll_body.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::kit {

design::StyledLabel *sheetTitle(const QString &text)
{
    const design::AppTheme &theme = design::currentTheme();
    return new design::StyledLabel(text, theme.text.titleLarge.withWeight(700).withColor(theme.colors.onSurface));
}

namespace {

design::StyledLabel *titleLabel(const QString &text, SheetColumn::Title title)
{
    const design::AppTheme &theme = design::currentTheme();
    switch (title) {
    case SheetColumn::Title::dialog:
        return new design::StyledLabel(text, theme.text.headlineSmall.withColor(theme.colors.onSurface));
    case SheetColumn::Title::compact:
        return new design::StyledLabel(text, theme.text.titleMedium.withWeight(600).withColor(theme.colors.onSurface));
    case SheetColumn::Title::sheet:
        break;
    }
    return sheetTitle(text);
}

} // namespace

SheetColumn::Look SheetColumn::dialogLook()
{
    return {.margins = {24, 24, 24, 16}, .spacing = 16, .title = Title::dialog, .buttons = Buttons::trailingRow};
}

SheetColumn::SheetColumn(const QString &objectName, const QString &title, Look look)
    : m_arrangement(look.buttons)
    , m_spacing(look.spacing)
{
    setObjectName(objectName);
    auto *inner = new QWidget;
    m_column = new QVBoxLayout(inner);
    m_column->setContentsMargins(look.margins);
    m_column->setSpacing(look.spacing);
    design::StyledLabel *heading = titleLabel(title, look.title);
    heading->setObjectName(objectName + u"Title"_s);
    m_column->addWidget(heading);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With pinned buttons, the stretch hands the scroll body all the height they don't need, which
    // keeps them at the bottom.
    layout->addWidget(scrollBody(inner, design::ScrollBodyHeight::content), look.pinnedButtons ? 1 : 0);
    // Unpinned buttons are appended to the content column itself, so content has to be added
    // before the first button or it lands below.
    m_buttonHolder = m_column;
    if (look.pinnedButtons) {
        m_buttonHolder = new QVBoxLayout;
        m_buttonHolder->setContentsMargins(*look.pinnedButtons);
        layout->addLayout(m_buttonHolder);
    }
}

QBoxLayout *SheetColumn::buttonLayout()
{
    if (m_arrangement == Buttons::stacked)
        return m_buttonHolder;
    if (!m_buttons) {
        m_buttons = new QHBoxLayout;
        m_buttons->setSpacing(m_spacing);
        if (m_arrangement == Buttons::trailingRow)
            m_buttons->addStretch(1);
        m_buttonHolder->addLayout(m_buttons);
    }
    return m_buttons;
}

design::ThemeButton *SheetColumn::addButton(const QString &objectName, design::ButtonVariant variant,
                                            const QString &label)
{
    auto *button = new design::ThemeButton(variant, label);
    button->setObjectName(objectName);
    // Equal stretch shares an even row: two buttons in 300 pixels with spacing 10 get 145 each, if
    // their minimum widths allow.
    buttonLayout()->addWidget(button, m_arrangement == Buttons::evenRow ? 1 : 0);
    return button;
}

design::ThemeButton *SheetColumn::addClosingButton(const QString &objectName, design::ButtonVariant variant,
                                                   const QString &label, std::any answer)
{
    design::ThemeButton *button = addButton(objectName, variant, label);
    // The captured answer is const inside the lambda, so a click passes on the full value and
    // can't move it away.
    connect(button, &QAbstractButton::clicked, this,
            [this, answer = std::move(answer)] { design::ModalHost::finish(this, answer); });
    return button;
}

design::ThemeButton *SheetColumn::addCancelButton(const QString &objectName)
{
    // The braces make an empty std::any, whose has_value() is false.
    return addClosingButton(objectName, design::ButtonVariant::text, l10n::pick(u"取消"_s, u"Cancel"_s), {});
}

} // namespace velmora::kit
