/*
 * Judges an ended process by three signs and returns the first that applies: sanitizer text, then
 * a crash, then a non-zero exit status.
 */
#include "support/process_end.h"

#include <QProcess>

namespace velmora::testing {

std::optional<std::string> processEndProblem(const QProcess &process, const QByteArray &errors, bool killed)
{
    // This comes first because a sanitizer report counts even when the exit status is 0 or the
    // test killed the process.
    for (const char *marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                               "ERROR: UndefinedBehaviorSanitizer"}) {
        if (errors.contains(marker))
            return std::string("a sanitizer report on its standard error (") + marker + ")";
    }
    // After a crash the exit code is the signal that ended the process.
    if (process.exitStatus() == QProcess::CrashExit)
        return killed ? std::nullopt
                      : std::optional<std::string>("crashed (signal " + std::to_string(process.exitCode()) + ")");
    if (process.exitCode() != 0)
        return "exited with status " + std::to_string(process.exitCode());
    return std::nullopt;
}

} // namespace velmora::testing
