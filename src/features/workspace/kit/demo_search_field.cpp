/*
 * Wires a search input so that Enter only shows a notice and a change of language only replaces
 * the placeholder.
 */
#include "features/workspace/kit/demo_search_field.h"

#include "design_system/components/demo_ui_feedback.h"
#include "design_system/components/text_inputs.h"

#include <QLineEdit>
#include <QPointer>

namespace velmora::workspace {

QString demoSearchNoticeLabel(const QString &submitted, const QString &hint)
{
    return submitted.trimmed().isEmpty() ? hint : submitted;
}

design::SearchInput *makeDemoSearchField(TranslatedTexts &texts, const TextPair &hint, QWidget *parent)
{
    auto *field = new design::SearchInput(hint.text(), {}, parent);
    // Both languages are captured, so the hint is read in the language current when Enter is
    // pressed.
    QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, field, [field, hint] {
        design::DemoUiFeedback::recorded(field, demoSearchNoticeLabel(field->lineEdit()->text(), hint.text()));
    });
    // The binding belongs to the texts and may outlive the field, hence the guarded pointer.
    texts.bind([edit = QPointer<QLineEdit>(field->lineEdit()), hint] {
        if (edit)
            edit->setPlaceholderText(hint.text());
    });
    return field;
}

} // namespace velmora::workspace
