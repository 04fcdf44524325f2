/*
 * Filters the application's events so that value controls react to the wheel only while they have
 * focus. One filter object, owned by the application, adjusts the focus policy when a control is
 * polished and holds back wheel events from controls without focus.
 */
#include "design_system/utils/wheel_focus.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>

namespace velmora::design {
namespace {

const char *const kRuleName = "velmoraWheelFocusRule";

// Null for anything that is not a value control. QScrollBar derives from QAbstractSlider, so it
// has to be excluded by name.
QWidget *valueControl(QObject *object)
{
    if (qobject_cast<QAbstractSlider *>(object) && !qobject_cast<QScrollBar *>(object))
        return static_cast<QWidget *>(object);
    if (qobject_cast<QAbstractSpinBox *>(object) || qobject_cast<QComboBox *>(object))
        return static_cast<QWidget *>(object);
    return nullptr;
}

class WheelFocusRule : public QObject
{
public:
    explicit WheelFocusRule(QObject *application)
        : QObject(application)
    {
        setObjectName(QLatin1StringView(kRuleName));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Polish && event->type() != QEvent::Wheel)
            return false;
        QWidget *control = valueControl(watched);
        if (!control)
            return false;
        if (event->type() == QEvent::Polish) {
            // The wheel gives such a control no focus: a click or Tab does.
            if (control->focusPolicy() == Qt::WheelFocus)
                control->setFocusPolicy(Qt::StrongFocus);
            // False lets the control still receive its own polish event.
            return false;
        }
        if (control->hasFocus())
            return false;
        // Not taken here: the application hands the wheel on to the control's parent.
        event->ignore();
        // True keeps the event from the control itself.
        return true;
    }
};

} // namespace

void installWheelFocusRule()
{
    QCoreApplication *application = QCoreApplication::instance();
    // The object name marks the rule as installed, which is how a second call finds it among the
    // application's direct children.
    if (!application || application->findChild<QObject *>(QLatin1StringView(kRuleName), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new WheelFocusRule(application));
}

} // namespace velmora::design
