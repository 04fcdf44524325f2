/*
 * Drives the client's widgets by object name. usableOnScreen does a single lookup, awaitOnScreen
 * repeats it until it succeeds or the time is up, and the click and fill coroutines act on the
 * widget that it returned. A widget that does not become usable in time ends the step with an
 * exception.
 */
#include "screen_actions.h"

#include "chat_client.h"
#include "event_loop_waits.h"

#include "app/velmorax_app.h"
#include "core/navigation/page.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include <stdexcept>

namespace velmora::testing {

QWidget *usableOnScreen(ChatClient &client, const QString &name)
{
    design::ModalHost *modals = client.app()->modalHost();
    // While a modal is open the page is not searched, so a widget behind a dialog counts as
    // absent.
    QWidget *scope = modals && modals->count() > 0 ? modals->topContent() : client.page();
    QWidget *widget = scope ? scope->findChild<QWidget *>(name) : nullptr;
    // A busy button shows a ring and takes no click until its work is done.
    const auto *button = qobject_cast<const design::ThemeButton *>(widget);
    const bool busy = button && button->isBusy();
    return widget && widget->isVisibleTo(scope) && widget->isEnabled() && !busy ? widget : nullptr;
}

QCoro::Task<QWidget *> awaitOnScreen(ChatClient &client, QString name, std::chrono::milliseconds timeout)
{
    QWidget *found = nullptr;
    // The condition keeps the pointer it found, so the widget returned is the one that passed the
    // test.
    auto shown = waitUntil([&client, &name, &found] { return (found = usableOnScreen(client, name)) != nullptr; },
                           timeout);
    if (!co_await std::move(shown))
        throw std::runtime_error("no usable " + name.toStdString() + " on " + client.routeName().toStdString());
    co_return found;
}

void clickWidget(QWidget *widget)
{
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(up))
            scroll->ensureWidgetVisible(widget);
    }
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

QCoro::Task<> clickOnScreen(ChatClient &client, QString name)
{
    auto finding = awaitOnScreen(client, name);
    clickWidget(co_await finding);
}

QCoro::Task<> clickThrough(ChatClient &client, QStringList names)
{
    // A name is looked up only after the click before it, so one click may bring up the next
    // widget.
    for (const QString &name : std::as_const(names)) {
        auto clicking = clickOnScreen(client, name);
        co_await clicking;
    }
}

QCoro::Task<> fillOnScreen(ChatClient &client, QString name, QString text)
{
    auto finding = awaitOnScreen(client, name);
    QWidget *widget = co_await finding;
    // setText emits textChanged but not textEdited, so code that listens only to textEdited does
    // not notice this.
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        line->setText(text);
    else if (auto *area = qobject_cast<QPlainTextEdit *>(widget))
        area->setPlainText(text);
    else
        throw std::runtime_error(name.toStdString() + " is not a text field");
}

QString visibleText(const QWidget *scope, const QString &name)
{
    if (!scope)
        return {};
    for (const QWidget *widget : scope->findChildren<QWidget *>(name)) {
        // A hidden widget of the same name is passed over and the search goes on to the next one.
        if (!widget->isVisible())
            continue;
        if (const auto *label = qobject_cast<const design::StyledLabel *>(widget))
            return label->text();
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            return label->text();
        if (const auto *text = qobject_cast<const design::SelectableText *>(widget))
            return text->text();
    }
    return {};
}

QString escapedLine(QString text)
{
    // Backslashes go first: done last, they would also double the ones that the line break and tab
    // escapes bring in.
    return text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n")).replace(u'\t', QStringLiteral("\\t"));
}

} // namespace velmora::testing
