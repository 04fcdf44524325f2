/*
 * Swaps a button's label for a spinner while an action runs, without changing the size it asks
 * for. The label is kept in m_label, since the base button's text is emptied while busy.
 * sizeHint() remembers the last hint given with the label showing and uses it as the lower limit
 * during the busy time.
 */
#include "design_system/components/busy_button.h"

#include "design_system/components/spinner.h"

namespace velmora::design {
namespace {

constexpr int kSpinnerSide = 20;

} // namespace

BusyButton::BusyButton(ButtonVariant variant, const QString &label, QWidget *parent)
    : ThemeButton(variant, label, parent)
    , m_label(label)
    , m_spinner(new Spinner(this))
{
    m_spinner->setFixedSize(kSpinnerSide, kSpinnerSide);
    m_spinner->setStrokeWidth(2);
    m_spinner->setColor(foregroundColor());
    m_spinner->setObjectName(QStringLiteral("busySpinner"));
    m_spinner->hide();
}

void BusyButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    setText(busy ? QString() : m_label);
    // The foreground colour is read again here, so the spinner matches the button's colour at this
    // moment and not the one it had when built.
    m_spinner->setColor(foregroundColor());
    m_spinner->setVisible(busy);
    placeSpinner();
}

void BusyButton::setLabel(const QString &label)
{
    m_label = label;
    // While busy only the stored label changes; setBusy(false) puts it on the button later.
    if (!m_busy)
        setText(label);
    updateGeometry();
}

QSize BusyButton::sizeHint() const
{
    // As large as with its label, so that turning busy moves nothing.
    if (!m_busy)
        m_labelHint = ThemeButton::sizeHint();
    return m_labelHint.expandedTo(ThemeButton::sizeHint());
}

void BusyButton::resizeEvent(QResizeEvent *event)
{
    ThemeButton::resizeEvent(event);
    placeSpinner();
}

void BusyButton::placeSpinner()
{
    // Centres the spinner by hand, as no layout holds it: a button of 120 by 40 puts it at 50, 10.
    m_spinner->move((width() - kSpinnerSide) / 2, (height() - kSpinnerSide) / 2);
}

} // namespace velmora::design
