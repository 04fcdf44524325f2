/*
 * Gives Enter one meaning across buttons and forms. Buttons react to the key event itself through
 * clickOnEnter(), while form fields are wired once to their returnPressed signal.
 */
#include "design_system/utils/keyboard.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace velmora::design {

bool isEnterKey(const QKeyEvent *event)
{
    const int key = event->key();
    // The keypad's Enter carries KeypadModifier, so that bit is masked out before checking for no
    // modifiers.
    return (key == Qt::Key_Return || key == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool clickOnEnter(QAbstractButton *button, QKeyEvent *event)
{
    if (!isEnterKey(event))
        return false;
    // Taken even when no click follows, so a held key or a disabled button does not pass Enter on
    // to the parent.
    event->accept();
    if (!event->isAutoRepeat() && button->isEnabled())
        button->click();
    return true;
}

void bindFormKeyboard(const QList<QLineEdit *> &fields, QAbstractButton *mainButton)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QLineEdit *field = fields[i];
        if (i + 1 < fields.size()) {
            QObject::connect(field, &QLineEdit::returnPressed, field, [next = QPointer<QLineEdit>(fields[i + 1])] {
                if (next)
                    next->setFocus(Qt::TabFocusReason);
            });
            continue;
        }
        QObject::connect(field, &QLineEdit::returnPressed, field, [button = QPointer<QAbstractButton>(mainButton)] {
            if (!button)
                return;
            // The button's state is checked when the timer fires, since handling the key may
            // change it.
            QTimer::singleShot(0, button, [button] {
                if (button && button->isEnabled() && button->isVisible())
                    button->click();
            });
        });
    }
}

} // namespace velmora::design
