#pragma once

#include <QList>

class QAbstractButton;
class QKeyEvent;
class QLineEdit;

namespace velmora::design {

// Enter and Return (also the keypad's Enter) without modifiers, the keys that act on a focused control.
bool isEnterKey(const QKeyEvent *event);

// A focused button answers Enter and Return as it answers Space: with a click. Buttons call it first in
// keyPressEvent; true when it took the key.
bool clickOnEnter(QAbstractButton *button, QKeyEvent *event);

// The desktop's form of a phone keyboard's action key: Enter in a field moves the focus to the next
// field, and in the last field clicks the form's main button when it is enabled and shown. The click
// comes on the next turn of the event loop, after the field has finished with the key. Tab keeps the
// focus chain's order, so a form lays out its controls in the order they are created.
void bindFormKeyboard(const QList<QLineEdit *> &fields, QAbstractButton *mainButton);

} // namespace velmora::design
