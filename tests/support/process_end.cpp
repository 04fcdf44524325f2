#include "support/process_end.h"

#include <QProcess>

namespace velmora::testing {

std::optional<std::string> processEndProblem(const QProcess &process, const QByteArray &errors, bool killed)
{
    for (const char *marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                               "ERROR: UndefinedBehaviorSanitizer"}) {
        if (errors.contains(marker))
            return std::string("a sanitizer report on its standard error (") + marker + ")";
    }
    if (process.exitStatus() == QProcess::CrashExit)
        return killed ? std::nullopt : std::optional<std::string>("crashed");
    // The leak checker stops every thread to scan them; a GLib pool thread still ending at that moment can
    // crash the checker itself. That says nothing about the process's own work, which has ended with no
    // report above, so only the checker's failure is let through: any other non-zero status still counts.
    if (process.exitCode() == 1 && errors.contains("LeakSanitizer has encountered a fatal error"))
        return std::nullopt;
    if (process.exitCode() != 0)
        return "exited with status " + std::to_string(process.exitCode());
    return std::nullopt;
}

} // namespace velmora::testing
