// The wheel over value controls: without focus it scrolls what holds them, with focus it changes them.

#include "design_system/utils/wheel_focus.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <functional>

#include <gtest/gtest.h>

namespace velmora::design {
namespace {

// One notch of the wheel downwards over the middle of `widget`, as the window system delivers it.
void wheelDownOver(QWidget *widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    // An angle delta of 120 is one notch and the minus sign turns it towards the user, which
    // scrolls down and lowers a slider or spin box.
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // QApplication passes an ignored wheel event on to parent widgets only if it is spontaneous.
    // Without the mark the scroll area would not receive it. sendEvent() would clear the mark,
    // hence the direct call of notify().
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(widget, &wheel);
}

TEST(WheelFocusRuleTest, AControlTakesTheWheelOnlyWithFocus)
{
    installWheelFocusRule();
    installWheelFocusRule(); // a second installation changes nothing

    QScrollArea area;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 14);
    // Each control starts away from the ends of its range, so a notch has room to change it.
    slider->setValue(4);
    auto *spin = new QSpinBox;
    spin->setRange(0, 100);
    spin->setValue(50);
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    combo->setCurrentIndex(1);
    column->addWidget(slider);
    column->addWidget(spin);
    column->addWidget(combo);
    // Makes the content taller than the 400 pixel area, so there is something to scroll.
    column->addSpacing(2000);
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.resize(300, 400);
    area.show();
    area.activateWindow();
    // A widget has focus only in the active window, so the focused half of the test depends on
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));

    const struct
    {
        const char *name;
        QWidget *control;
        std::function<int()> value;
    } cases[] = {
        {"slider", slider, [slider] { return slider->value(); }},
        {"spin box", spin, [spin] { return spin->value(); }},
        {"combo box", combo, [combo] { return combo->currentIndex(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(c.control->focusPolicy(), Qt::WheelFocus) << "the wheel gives no focus";
        // Takes the focus from the control of the previous case.
        area.setFocus();
        area.verticalScrollBar()->setValue(0);
        const int before = c.value();
        wheelDownOver(c.control);
        EXPECT_EQ(c.value(), before) << "unfocused, the value stays";
        EXPECT_GT(area.verticalScrollBar()->value(), 0) << "and the page scrolls";

        // The first notch scrolled the page, so it goes back to 0 for the last check to mean
        // anything.
        area.verticalScrollBar()->setValue(0);
        c.control->setFocus();
        ASSERT_TRUE(c.control->hasFocus());
        wheelDownOver(c.control);
        EXPECT_NE(c.value(), before) << "focused, the wheel changes it";
        // The focused control consumed the event, so it did not also reach the scroll area.
        EXPECT_EQ(area.verticalScrollBar()->value(), 0);
    }
}

} // namespace
} // namespace velmora::design
