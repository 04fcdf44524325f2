/*
 * Stores a text and emits textChanged only when it differs, so a field and its controller can
 * write to each other without looping.
 */
#include "design_system/components/text_editing_controller.h"

namespace velmora::design {

TextEditingController::TextEditingController(QObject *parent)
    : QObject(parent)
{
}

TextEditingController::TextEditingController(const QString &text, QObject *parent)
    : QObject(parent)
    , m_text(text)
{
}

void TextEditingController::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}

} // namespace velmora::design
