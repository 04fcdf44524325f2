#pragma once

#include <QString>

class QWidget;

namespace velmora::design {

// The notice of an action that only pretends to work.
class DemoUiFeedback
{
public:
    DemoUiFeedback() = delete;

    // A standard notice: the label followed by "（演示）" in Chinese or " (demo)" in English.
    static void recorded(const QWidget *context, const QString &label);
    // The standard notice that the capability is coming soon.
    static void soon(const QWidget *context);

    static QString recordedText(const QString &label, bool chinese);
    static QString soonText(bool chinese);
};

} // namespace velmora::design
