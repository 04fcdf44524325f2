#pragma once

#include "design_system/theme/text_style.h"

#include <QList>
#include <QString>

#include <functional>

namespace velmora::design {
class StyledLabel;
}

class QAbstractButton;
class QWidget;

namespace velmora::workspace {

// A text of the workspace pages in both languages: the Chinese form is shown while the Chinese
// localization is active, the English one otherwise. A text that reads the same in both gives it twice
// (or once, through the one-argument constructor).
struct TextPair
{
    TextPair() = default;
    TextPair(QString zhText, QString enText)
        : zh(std::move(zhText))
        , en(std::move(enText))
    {
    }
    explicit TextPair(const QString &both)
        : zh(both)
        , en(both)
    {
    }

    QString zh;
    QString en;

    // The form for the active language.
    QString text() const;
    // The form for a language chosen by the caller.
    QString in(bool chinese) const { return chinese ? zh : en; }
    friend bool operator==(const TextPair &, const TextPair &) = default;
};

// The texts of one page, set again in place when the language changes: every text the page shows from
// a TextPair is bound here once, and apply() re-picks them all. Nothing else is touched, so what was
// typed into a field and what is selected stay as they are across a switch of language.
class TranslatedTexts
{
public:
    // Sets the label's text now and after every change of language.
    void bind(design::StyledLabel *label, TextPair text);
    // Sets the button's label now and after every change of language.
    void bind(QAbstractButton *button, TextPair text);
    // Runs `setter` now and after every change of language (a button's label, a segmented control's
    // labels). The setter must only touch widgets that live as long as the page.
    void bind(std::function<void()> setter);
    // A new plain-text label for `text`, bound.
    design::StyledLabel *label(TextPair text, const design::TextStyle &style, QWidget *parent = nullptr);

    // Sets every bound text again in the active language.
    void apply() const;
    qsizetype size() const { return m_setters.size(); }

private:
    QList<std::function<void()>> m_setters;
};

} // namespace velmora::workspace
