// Included first into every source of a target built by velmora_unity_build (cmake/unity_build.cmake), in
// every build: the standard and Qt headers that most sources include. A source so compiles the same on its
// own, first in its unity batch or after other sources, and the sanitized build precompiles this header
// once per target (VELMORA_PRECOMPILED_PRELUDE), which scripts/check-standalone.py's compiles reuse.
// Only widely used, stable headers belong here: a source still includes what else it uses.
#pragma once

// Not in the meta-object compilation unit (cmake/unity_build.cmake).
#ifndef VELMORA_WITHOUT_PRELUDE

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

// Where the target sees them.
#if __has_include(<QCoro/QCoroTask>)
#include <QCoro/QCoroTask>
#endif
#if __has_include(<QWidget>)
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#endif

#endif
