/*
 * Keeps a page's texts in step with the active language. The bind() overloads for widgets wrap the
 * widget and its TextPair in a setter, and apply() runs the stored setters in the order they were
 * bound.
 */
#include "features/workspace/kit/text_pair.h"

#include "design_system/components/styled_label.h"
#include "l10n/active_localization.h"

#include <QAbstractButton>
#include <QPointer>

namespace velmora::workspace {

QString TextPair::text() const { return l10n::pick(zh, en); }

void TranslatedTexts::bind(design::StyledLabel *label, TextPair text)
{
    // The guard turns null when the label is destroyed, so its setter then does nothing, though it
    // stays in the list and in size().
    bind([guard = QPointer<design::StyledLabel>(label), text = std::move(text)] {
        if (guard)
            guard->setText(text.text());
    });
}

void TranslatedTexts::bind(QAbstractButton *button, TextPair text)
{
    bind([guard = QPointer<QAbstractButton>(button), text = std::move(text)] {
        if (guard)
            guard->setText(text.text());
    });
}

void TranslatedTexts::bind(std::function<void()> setter)
{
    // Must run before the move below, which leaves `setter` unspecified.
    setter();
    m_setters.append(std::move(setter));
}

design::StyledLabel *TranslatedTexts::label(TextPair text, const design::TextStyle &style, QWidget *parent)
{
    auto *label = new design::StyledLabel(text.text(), style, parent);
    bind(label, std::move(text));
    return label;
}

void TranslatedTexts::apply() const
{
    for (const auto &setter : m_setters)
        setter();
}

} // namespace velmora::workspace
