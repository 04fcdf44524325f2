#pragma once

// How a helper process that tests start (the test service, a chat client) ended, as a test judges it.

#include <QByteArray>

#include <optional>
#include <string>

class QProcess;

namespace velmora::testing {

// What the ended process left behind that fails a test: a sanitizer report on its standard error
// (`errors`), a crash unless the test killed it (`killed`), or a non-zero exit status. None when it
// ended cleanly.
std::optional<std::string> processEndProblem(const QProcess &process, const QByteArray &errors, bool killed);

} // namespace velmora::testing
