#pragma once

// The guard of a screen's asynchronous work: a coroutine takes `QPointer<QWidget> self(this)` before its
// first wait and asks stillShown(self) after every one.

#include <QWidget>

namespace velmora::kit {

// True for a view (not null: pass a QPointer) whose page, when it has one, is open.
bool stillShown(const QWidget *view);

} // namespace velmora::kit
