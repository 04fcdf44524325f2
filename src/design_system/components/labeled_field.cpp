/*
 * Builds a caption-over-view column and, on top of it, a framed line editor whose text is kept
 * equal to a controller's. The base constructor lays out the caption and an optional child; the
 * text field passes no child and appends its own frame to the inherited layout. setObscure
 * switches input hints, style and echo mode together, and serves both the constructor and later
 * toggles.
 */
#include "design_system/components/labeled_field.h"

#include "design_system/components/outline_field_frame.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_editing_controller.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QVBoxLayout>

namespace velmora::design {
namespace {

constexpr int kCaptionGap = 8;
constexpr qreal kFieldRadius = 6;

// Obscured text shows one bullet per character whatever the platform style would pick.
class BulletPasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return kObscuringCharacter;
        // No delay: a typed character is masked at once, where a platform style may show the last
        // one for a moment.
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Gives the obscured fields one shared style. QWidget::setStyle takes no ownership, so the
// application owns it; the QPointer turns null when the application is destroyed, and the next
// call then makes a new style.
QStyle *bulletPasswordStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new BulletPasswordStyle;
        style->setParent(qApp);
    }
    return style;
}

// Starts from the hints of the kind and adds those for hidden text on top, so an obscured number
// field keeps ImhFormattedNumbersOnly as well. Plain text has no hints unless it is obscured.
Qt::InputMethodHints hintsFor(TextInputKind kind, bool obscure)
{
    Qt::InputMethodHints hints;
    switch (kind) {
    case TextInputKind::text:
        break;
    case TextInputKind::emailAddress:
        hints |= Qt::ImhEmailCharactersOnly;
        break;
    case TextInputKind::number:
        hints |= Qt::ImhFormattedNumbersOnly;
        break;
    case TextInputKind::phone:
        hints |= Qt::ImhDialableCharactersOnly;
        break;
    case TextInputKind::url:
        hints |= Qt::ImhUrlCharactersOnly;
        break;
    case TextInputKind::visiblePassword:
        hints |= Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
        break;
    }
    // An obscured field gets no text prediction or correction (smart punctuation included).
    if (obscure)
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    return hints;
}

} // namespace

LabeledField::LabeledField(const QString &label, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_caption(new StyledLabel(label, currentTheme().text.labelMedium.withColor(QColor::fromRgba(tokens::kCaption)), this))
    , m_child(child)
{
    m_caption->setObjectName(QStringLiteral("caption"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_caption);
    column->addSpacing(kCaptionGap);
    // Without a child the column ends in the gap, ready for a subclass to append its view; child()
    // then stays null.
    if (child)
        column->addWidget(child);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

LabeledOutlineTextField::LabeledOutlineTextField(const Args &args, QWidget *parent)
    : LabeledField(args.label, nullptr, parent)
    , m_edit(new QLineEdit)
    , m_frame(nullptr)
    , m_keyboardType(args.keyboardType)
{
    // A leading icon also decides the border colour of the unfocused field.
    const bool leading = args.leadingIcon.has_value();
    FieldLook look;
    look.fill = args.fillColor;
    look.enabledBorder = QColor::fromRgba(leading ? tokens::kSignInBorder : tokens::kSignInGrey);
    look.enabledBorderWidth = 1;
    look.focusedBorder = QColor::fromRgba(tokens::kBrandBlue);
    look.focusedBorderWidth = 2;
    look.radius = kFieldRadius;
    look.padding = QMargins(16, 0, 16, 0); // the text is centred in the fixed height

    m_edit->setPlaceholderText(args.hint);
    const AppTheme &theme = currentTheme();
    styleFieldEditor(m_edit, theme.text.bodyMedium.withColor(QColor::fromRgba(tokens::kInk)),
                     theme.colors.onSurfaceVariant);
    // Reads m_keyboardType, which the initialiser list has already set, to work out the hints.
    setObscure(args.obscure);

    m_frame = new OutlineFieldFrame(m_edit, look, this);
    m_frame->setObjectName(QStringLiteral("field"));
    if (leading)
        m_frame->setLeadingIcon(*args.leadingIcon, QColor::fromRgba(tokens::kSignInGrey));
    if (args.trailing)
        m_frame->setTrailingView(args.trailing);
    m_frame->setFixedHeight(args.fieldHeight);
    layout()->addWidget(m_frame);
    // Focus given to the whole field goes on to the editor.
    setFocusProxy(m_edit);

    if (TextEditingController *controller = args.controller) {
        // The controller's text is copied before the signals are connected, so the first fill is
        // not sent back to it.
        m_edit->setText(controller->text());
        connect(m_edit, &QLineEdit::textChanged, controller, &TextEditingController::setText);
        connect(controller, &TextEditingController::textChanged, m_edit, [edit = m_edit](const QString &text) {
            // Ends the round trip: typing updates the controller, whose signal comes back with the
            // same text. Setting it again would move the cursor to the end in the middle of an
            // edit.
            if (edit->text() != text)
                edit->setText(text);
        });
    }
}

// The bullet style stays on the editor when the text is shown again. It changes only the mask
// character and the mask delay, which have no effect in Normal echo mode.
void LabeledOutlineTextField::setObscure(bool obscure)
{
    m_obscure = obscure;
    m_edit->setInputMethodHints(hintsFor(m_keyboardType, obscure));
    if (obscure) {
        m_edit->setStyle(bulletPasswordStyle());
        m_edit->setEchoMode(QLineEdit::Password);
    } else {
        m_edit->setEchoMode(QLineEdit::Normal);
    }
}

} // namespace velmora::design
