#pragma once

// What the chat client process does on screen as a person would: find a widget by object name where the
// person sees it (the open dialog or sheet, else the page), click it, type into it, read what it shows; and
// how texts travel on one line of output.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

class QWidget;

namespace velmora::testing {

class ChatClient;

// A widget by its object name, shown, enabled and not busy: in the dialog or sheet on top when one is open, else on
// the page; null otherwise.
QWidget *usableOnScreen(ChatClient &client, const QString &name);

// Waits for that widget; throws std::runtime_error when it does not come within `timeout`.
QCoro::Task<QWidget *> awaitOnScreen(ChatClient &client, QString name,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Scrolls the widget into view in every scroll area around it, then clicks it in the middle.
void clickWidget(QWidget *widget);

// Waits for the widget, then clicks it.
QCoro::Task<> clickOnScreen(ChatClient &client, QString name);

// Clicks each widget in turn, waiting for each as clickOnScreen does.
QCoro::Task<> clickThrough(ChatClient &client, QStringList names);

// Waits for a text field (a line or a plain text edit) and replaces its text.
QCoro::Task<> fillOnScreen(ChatClient &client, QString name, QString text);

// The text that a label or a selectable text named `name` under `scope` shows: empty when none of them is
// on screen (a hidden label keeps its last text, which nobody sees).
QString visibleText(const QWidget *scope, const QString &name);

// Line breaks, tabs and backslashes as escapes, so that a text travels on one line.
QString escapedLine(QString text);

} // namespace velmora::testing
