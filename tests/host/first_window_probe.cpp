// The probe of the start-up benchmark (scripts/bench-startup.sh): starts a program on the X display, waits
// for the X server to map its window with the given title and prints
//
//     <ms from start to the window being mapped, to 0.1 ms> <resident KiB settleMs later>
//
// then ends the program. It listens for the root window's map events instead of polling, so it neither
// competes with the program for the CPU nor adds a polling interval to the figure. It gives up, printing
// nothing, when no window comes within 30 s or the whole run goes on far beyond that.
//
//   velmora_first_window_probe <title> <settle-ms> <program> [arguments...]

#include <xcb/xcb.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGiveUpAfter = std::chrono::seconds(30);

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};

std::string windowTitle(xcb_connection_t *connection, xcb_window_t window)
{
    const auto cookie = xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply)
        return {};
    const auto *value = static_cast<const char *>(xcb_get_property_value(reply.get()));
    return std::string(value, xcb_get_property_value_length(reply.get()));
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> value)
            return value;
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

bool hasEnded(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// The program, for the watchdog.
volatile pid_t watchedProgram = 0;

// When the limit has passed, whatever the probe waits on (a reply of the X server included: one start on a
// busy machine waited for a window title for minutes), the program and the probe end.
void giveUp(int)
{
    if (watchedProgram > 0)
        kill(watchedProgram, SIGTERM);
    _exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <title> <settle-ms> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const auto settle = std::chrono::milliseconds(std::atol(argv[2]));
    // The watchdog runs from the first step: connecting to a busy X server has waited for minutes too.
    signal(SIGALRM, giveUp);
    alarm(unsigned(std::chrono::ceil<std::chrono::seconds>(2 * kGiveUpAfter + settle).count()));

    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "first_window_probe: cannot connect to the X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t eventMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &eventMask);
    xcb_flush(connection);

    const int fd = xcb_get_file_descriptor(connection);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[3], nullptr, nullptr, argv + 3, environ) != 0) {
        std::fprintf(stderr, "first_window_probe: cannot start %s\n", argv[3]);
        return 1;
    }

    watchedProgram = pid;

    double shownMs = -1;
    while (shownMs < 0) {
        std::unique_ptr<xcb_generic_event_t, FreeReply> event(xcb_poll_for_event(connection));
        if (!event) {
            if (xcb_connection_has_error(connection) || hasEnded(pid)) {
                std::fprintf(stderr, "first_window_probe: %s ended before showing a window\n", argv[3]);
                return 1;
            }
            if (Clock::now() - start > kGiveUpAfter) {
                std::fprintf(stderr, "first_window_probe: no window from %s\n", argv[3]);
                stop(pid);
                return 1;
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fd, &readable);
            timeval timeout{0, 100000};
            select(fd + 1, &readable, nullptr, nullptr, &timeout);
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
            continue;
        const auto mapped = Clock::now();
        const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event.get());
        if (windowTitle(connection, map->window) == title)
            shownMs = std::chrono::duration<double, std::milli>(mapped - start).count();
    }

    std::this_thread::sleep_for(settle);
    const long resident = residentKiB(pid);
    stop(pid);
    xcb_disconnect(connection);
    std::printf("%.1f %ld\n", shownMs, resident);
    return resident < 0 ? 1 : 0;
}
