/*
 * Supplies the small building blocks of the friend pages, styled from the current theme and the
 * design tokens. The free functions assemble ready widgets, or a page frame, for the caller to
 * fill or place, while the classes keep their text so that it can be read back. The pill and the
 * avatar paint themselves; the pill takes its label and colour from imFriendRequestStatusLook(),
 * so the status rules stay outside the widgets.
 */
#include "features/im/friends/im_friend_widgets.h"

#include "features/im/friends/im_friend_rules.h"
#include "features/im/screens/im_list_parts.h"

#include "design_system/components/app_top_bar.h"
#include "design_system/components/outline_field_frame.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/painting.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

constexpr int kPillPaddingX = 10;
constexpr int kPillPaddingY = 4;

// Looked up on each call, so measuring and painting both use the font of the theme that is current
// then.
design::TextStyle pillStyle() { return design::currentTheme().text.labelSmall.withWeight(600); }

} // namespace

// The subtitle has the stretch, so it gets whatever width the title leaves. The text styles are
// read once, at construction.
ImFriendSectionTitle::ImFriendSectionTitle(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    const design::AppTheme &theme = design::currentTheme();
    m_title = new design::StyledLabel(title, theme.text.titleMedium.withWeight(700), this);
    m_title->setMaxLines(1);
    m_subtitle = new design::StyledLabel(subtitle, theme.text.bodySmall.withColor(QColor(design::tokens::kCaption)), this);
    m_subtitle->setMaxLines(1);
    m_subtitle->setObjectName(u"sectionSubtitle"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 20, 4, 8);
    row->setSpacing(8);
    row->addWidget(m_title, 0, Qt::AlignBottom);
    row->addWidget(m_subtitle, 1, Qt::AlignBottom);
}

QString ImFriendSectionTitle::title() const { return m_title->text(); }
void ImFriendSectionTitle::setTitle(const QString &title) { m_title->setText(title); }
QString ImFriendSectionTitle::subtitle() const { return m_subtitle->text(); }
void ImFriendSectionTitle::setSubtitle(const QString &subtitle) { m_subtitle->setText(subtitle); }

QWidget *imFriendEmptyHint(const QString &text, const QString &objectName)
{
    auto *box = new QWidget;
    box->setObjectName(objectName);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(4, 12, 4, 12);
    auto *label = new design::StyledLabel(text, design::currentTheme().text.bodyMedium.withColor(QColor(design::tokens::kCaption)));
    label->setObjectName(u"hintText"_s);
    column->addWidget(label);
    return box;
}

QWidget *imFriendLoadFailure(const QString &text, const QString &objectName, std::function<void()> onReload)
{
    auto *box = new QWidget;
    box->setObjectName(objectName);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(4, 12, 4, 12);
    column->setSpacing(4);
    auto *label = new design::StyledLabel(text, design::currentTheme().text.bodyMedium.withColor(QColor(design::tokens::kCaption)));
    label->setObjectName(u"hintText"_s);
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    auto *reload = new design::ThemeButton(design::ButtonVariant::text, u"重新加载"_s);
    // For the object name "sentLoadError" the button is found as "sentLoadErrorReload".
    reload->setObjectName(objectName + u"Reload"_s);
    reload->setLeadingIcon(design::Icon::refresh);
    // The callback is moved into the connection, which ends with the button. It is called
    // unchecked, so an empty function must not be passed.
    QObject::connect(reload, &QAbstractButton::clicked, reload, [onReload = std::move(onReload)] { onReload(); });
    column->addWidget(reload, 0, Qt::AlignHCenter);
    return box;
}

ImFriendRequestStatusPill::ImFriendRequestStatusPill(const QString &status, QWidget *parent)
    : QWidget(parent)
{
    const ImFriendRequestStatusLook look = imFriendRequestStatusLook(status);
    m_label = look.label;
    m_color = look.color;
    // Keeps layouts from stretching the pill beyond sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A label 40 wide in a font 14 high gives 60 by 22: 10 more on each side, 4 more above and below.
QSize ImFriendRequestStatusPill::sizeHint() const
{
    const QFontMetrics metrics(pillStyle().font());
    return QSize(metrics.horizontalAdvance(m_label) + 2 * kPillPaddingX, metrics.height() + 2 * kPillPaddingY);
}

void ImFriendRequestStatusPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(design::withAlpha(m_color, 0.12));
    // The half-pixel inset keeps the antialiased edge inside the widget. At a height of 22 the box
    // is 21 high and its radius 10.5, which makes the ends half circles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    // The background was filled without an outline; the text does need a pen, in the full status
    // colour.
    painter.setPen(m_color);
    painter.setFont(pillStyle().font());
    painter.drawText(rect(), Qt::AlignCenter, m_label);
}

// Styles a line edit the caller has made and wraps it in the frame. Without an icon the frame is
// left with no leading one.
QWidget *imFriendLineField(QLineEdit *edit, const QString &hint, std::optional<design::Icon> icon, QWidget *parent)
{
    const design::AppTheme &theme = design::currentTheme();
    edit->setPlaceholderText(hint);
    design::styleFieldEditor(edit, theme.text.bodyLarge.withColor(theme.colors.onSurface), QColor(design::tokens::kMuted));
    auto *frame = new design::OutlineFieldFrame(edit, design::FieldLook::fromTheme(), parent);
    if (icon)
        frame->setLeadingIcon(*icon, QColor(design::tokens::kCaption), 20);
    frame->setMinimumHeight(48);
    return frame;
}

ImLetterAvatar::ImLetterAvatar(const QString &letter, int side, QWidget *parent)
    : QWidget(parent)
    , m_letter(letter)
{
    setFixedSize(side, side);
}

void ImLetterAvatar::setLetter(const QString &letter)
{
    m_letter = letter;
    // The letter exists only as painting, so a repaint has to be asked for.
    update();
}

void ImLetterAvatar::paintEvent(QPaintEvent *)
{
    const design::AppTheme &theme = design::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::tintColor());
    painter.drawEllipse(rect());
    QFont font = theme.text.titleLarge.font();
    // Two fifths of the height in whole pixels, but at least 12: a side of 56 gives 22, while a
    // side of 24 would give 9 and is raised to 12.
    font.setPixelSize(qMax(12, height() * 2 / 5));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(theme.colors.primary);
    painter.drawText(rect(), Qt::AlignCenter, m_letter);
}

// `page` must not have a layout yet, since Qt refuses to install a second one. The returned column
// is empty and belongs to the body; the caller adds its content there.
QVBoxLayout *imFriendPageColumn(QWidget *page, const QString &title)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new design::PageScaffold(new design::AppTopBar(title), body));
    return column;
}

} // namespace velmora::im
