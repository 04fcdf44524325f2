#pragma once

// Where diagnostic output goes when the host starts.

namespace velmora::host {

enum class ConsoleAction {
    useParentConsole,   // started from a command prompt: write to it
    openDebugConsole,   // no parent console, but a debugger is attached: open a console of our own
    none,               // started by double-click: no console at all
};

constexpr ConsoleAction decideConsole(bool attachedToParentConsole, bool debuggerPresent)
{
    if (attachedToParentConsole)
        return ConsoleAction::useParentConsole;
    return debuggerPresent ? ConsoleAction::openDebugConsole : ConsoleAction::none;
}

} // namespace velmora::host
