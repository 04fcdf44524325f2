#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace velmora::design {
class ThemeButton;
}

namespace velmora::im {

// What a dialog that asks for one text of a group (its name, its announcement) is made of.
struct ImGroupTextDialogArgs
{
    QString name;   // the prefix of the object names: "<name>Dialog", "<name>Cancel", "<name>Save"
    QString title;  // the headline
    QWidget *field; // the field as laid out in the dialog
    QWidget *focus; // what has the keyboard focus once the dialog shows
    std::function<QString()> text;
};

struct ImGroupTextDialog
{
    QWidget *content;
    design::ThemeButton *save;
};

// The headline, the field, then "取消" and "保存" at the end of a row. "保存" closes the dialog with the
// trimmed text (which may be empty), "取消" with no value.
ImGroupTextDialog imGroupTextDialog(ImGroupTextDialogArgs args);

} // namespace velmora::im
