/*
 * Builds the dialog content and wires its buttons, leaving it to the caller to show it on a modal
 * host.
 */
#include "features/im/groups/im_group_text_dialog.h"

#include "design_system/components/modal_host.h"
#include "design_system/components/theme_button.h"
#include "screen_kit/deferral.h"
#include "screen_kit/sheet_column.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {

ImGroupTextDialog imGroupTextDialog(ImGroupTextDialogArgs args)
{
    auto *content = new kit::SheetColumn(args.name + u"Dialog"_s, args.title, kit::SheetColumn::dialogLook());
    content->column()->addWidget(args.field);
    content->addClosingButton(args.name + u"Cancel"_s, design::ButtonVariant::text, u"取消"_s, {});
    design::ThemeButton *save = content->addButton(args.name + u"Save"_s, design::ButtonVariant::filled, u"保存"_s);
    // The text is read at the click, not when the dialog is built, so the result holds what was
    // typed last.
    QObject::connect(save, &QAbstractButton::clicked, content,
                     [content, text = std::move(args.text)] { design::ModalHost::finish(content, text().trimmed()); });
    QWidget *focus = args.focus;
    // Deferred because the content isn't shown yet when this function returns.
    kit::defer(focus, [focus] { focus->setFocus(Qt::OtherFocusReason); });
    return {.content = content, .save = save};
}

} // namespace velmora::im
