#include "features/im/groups/im_group_text_dialog.h"

#include "design_system/components/modal_host.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "screen_kit/deferral.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {

ImGroupTextDialog imGroupTextDialog(ImGroupTextDialogArgs args)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *content = new QWidget;
    content->setObjectName(args.name + u"Dialog"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    column->addWidget(new design::StyledLabel(args.title, theme.text.headlineSmall.withColor(theme.colors.onSurface)));
    column->addWidget(args.field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new design::ThemeButton(design::ButtonVariant::text, u"取消"_s);
    cancel->setObjectName(args.name + u"Cancel"_s);
    auto *save = new design::ThemeButton(design::ButtonVariant::filled, u"保存"_s);
    save->setObjectName(args.name + u"Save"_s);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    QObject::connect(cancel, &QAbstractButton::clicked, content, [content] { design::ModalHost::finish(content); });
    QObject::connect(save, &QAbstractButton::clicked, content,
                     [content, text = std::move(args.text)] { design::ModalHost::finish(content, text().trimmed()); });
    QWidget *focus = args.focus;
    kit::defer(focus, [focus] { focus->setFocus(Qt::OtherFocusReason); });
    return {.content = content, .save = save};
}

} // namespace velmora::im
