#pragma once

#include "design_system/utils/icons.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace velmora::design {

class OutlineFieldFrame;
class StyledLabel;
class TextEditingController;

// A caption over a view, filling the width: the caption in the label-medium role in the caption
// grey, a gap of 8, the view (which the field takes over).
class LabeledField : public QWidget
{
    Q_OBJECT
public:
    LabeledField(const QString &label, QWidget *child, QWidget *parent = nullptr);

    StyledLabel *caption() const { return m_caption; }
    QWidget *child() const { return m_child; }

private:
    StyledLabel *m_caption;
    QWidget *m_child;
};

// What the keyboard is for; it sets the input-method hints of the editor.
enum class TextInputKind { text, emailAddress, number, phone, url, visiblePassword };

// The sign-in form's field: a LabeledField around an outlined single-line field bound to a controller.
class LabeledOutlineTextField : public LabeledField
{
    Q_OBJECT
public:
    struct Args
    {
        QString label;
        TextEditingController *controller = nullptr; // not owned; must outlive the field
        QString hint;
        std::optional<Icon> leadingIcon;
        QWidget *trailing = nullptr;                 // taken over by the field
        bool obscure = false;
        TextInputKind keyboardType = TextInputKind::text;
        QColor fillColor = Qt::white;
        int fieldHeight = 44;
    };

    explicit LabeledOutlineTextField(const Args &args, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    OutlineFieldFrame *frame() const { return m_frame; }

    // Hides the text behind one bullet per character, or shows it again (a show-password button).
    void setObscure(bool obscure);
    bool isObscure() const { return m_obscure; }

private:
    QLineEdit *m_edit;
    OutlineFieldFrame *m_frame;
    TextInputKind m_keyboardType;
    bool m_obscure = false;
};

// The bullet that an obscured field shows for every character.
inline constexpr char16_t kObscuringCharacter = u'\u2022';

} // namespace velmora::design
