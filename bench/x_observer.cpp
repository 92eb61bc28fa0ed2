/*
 * Times a program's first window from outside, through its own connection to an X server. The
 * constructor connects, checks for the DAMAGE extension and subscribes to substructure events on
 * the root window. Each run calls drain() before starting the program, then wait_for_window(). The
 * wait loop arms a damage object on each new top-level window and picks the first mapped window
 * whose _NET_WM_PID is the program's. It then stamps the first damage reported on that window.
 * start_xvfb() launches a private server and returns its display name.
 */
#include "x_observer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace zova::bench {

struct XObserver::Impl
{
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t net_wm_pid = 0;
    // Damage events have no fixed code: their type is this base plus XCB_DAMAGE_NOTIFY, which is
    // how wait_for_window recognises them.
    uint8_t damage_event = 0;
    // Top-level windows created since the last wait, each with a damage object of its own.
    std::map<xcb_window_t, xcb_damage_damage_t> watched;
};

XObserver::XObserver(const std::string& display) : d(new Impl)
{
    d->c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(d->c)) {
        xcb_disconnect(d->c);
        delete d;
        throw std::runtime_error("cannot open display " + display);
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(d->c, &xcb_damage_id);
    if (!ext || !ext->present) {
        xcb_disconnect(d->c);
        delete d;
        throw std::runtime_error("display " + display + " has no DAMAGE extension");
    }
    d->damage_event = ext->first_event;
    // The extension refuses requests until its version was asked.
    free(xcb_damage_query_version_reply(
        d->c, xcb_damage_query_version(d->c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));

    d->root = xcb_setup_roots_iterator(xcb_get_setup(d->c)).data->root;
    const char* name = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        d->c, xcb_intern_atom(d->c, 0, uint16_t(std::strlen(name)), name), nullptr);
    d->net_wm_pid = atom ? atom->atom : 0;
    free(atom);
    // Without a window manager every top-level window is a child of the root: its creation and
    // its mapping arrive as substructure events.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(d->c, d->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(d->c);
}

XObserver::~XObserver()
{
    xcb_disconnect(d->c);
    delete d;
}

// Returns the window's _NET_WM_PID, or nothing when it is absent. A missing value never equals a
// real pid, so windows of other programs are passed over.
std::optional<pid_t> XObserver::window_pid(unsigned window)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        d->c, xcb_get_property(d->c, 0, window, d->net_wm_pid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<pid_t> pid;
    // One 32-bit item is exactly 4 bytes; any other length is treated as no pid.
    if (reply && xcb_get_property_value_length(reply) == 4)
        pid = pid_t(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
    free(reply);
    return pid;
}

// Events queued from the previous program's run are dropped here, so its map or damage cannot be
// credited to the next one. Its damage objects are destroyed too.
void XObserver::drain()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(d->c))
        free(event);
    for (const auto& [window, damage] : d->watched)
        xcb_damage_destroy(d->c, damage);
    d->watched.clear();
    xcb_flush(d->c);
}

std::optional<WindowTimes> XObserver::wait_for_window(pid_t pid, std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    std::optional<xcb_window_t> target;
    WindowTimes times;
    pollfd fd{xcb_get_file_descriptor(d->c), POLLIN, 0};
    for (;;) {
        xcb_generic_event_t* event = xcb_poll_for_event(d->c);
        if (!event) {
            if (xcb_connection_has_error(d->c))
                return std::nullopt;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // A timeout or an exited program ends the wait empty. Because waitpid reaps the exited
            // child, stop() later finds it gone and returns at once.
            if (left.count() <= 0 || ::waitpid(pid, nullptr, WNOHANG) == pid)
                return std::nullopt;
            // Short slices, so that a program that died is noticed.
            ::poll(&fd, 1, int(std::min<long long>(left.count(), 100)));
            continue;
        }
        const Clock::time_point now = Clock::now();
        // Clearing the top bit folds events delivered through SendEvent into their ordinary types.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (created->parent == d->root && !d->watched.count(created->window)) {
                // Armed before the program can draw: it still has to map the window and wait
                // for the server's expose.
                const xcb_damage_damage_t damage = xcb_generate_id(d->c);
                xcb_damage_create(d->c, damage, created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(d->c);
                d->watched[created->window] = damage;
            }
        } else if (type == XCB_MAP_NOTIFY && !target) {
            const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (window_pid(mapped->window) == pid) {
                target = mapped->window;
                times.mapped = now;
            }
        } else if (type == d->damage_event + XCB_DAMAGE_NOTIFY && target) {
            const auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (damaged->drawable == *target) {
                times.painted = now;
                free(event);
                return times;
            }
        }
        // Errors (a window gone before its damage object was made) are of no interest.
        free(event);
    }
}

std::string start_xvfb(pid_t& xvfb_pid)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // The read end goes first: it may be fd 3 itself.
        ::close(fds[0]);
        // Xvfb is told "-displayfd 3", so the pipe's write end must sit at fd 3 in the child.
        if (fds[1] != 3) {
            ::dup2(fds[1], 3);
            ::close(fds[1]);
        }
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
                 "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd fd{fds[0], POLLIN, 0};
    char c = 0;
    // Collects the display number up to the newline. Each byte may take up to 10 s. End of file,
    // an error or silence stops the read, leaving whatever arrived so far.
    while (::poll(&fd, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty()) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        throw std::runtime_error("Xvfb did not start (is it installed? scripts/deps)");
    }
    xvfb_pid = pid;
    // A reply of "1" gives the display name ":1", which is used like a $DISPLAY value.
    return ":" + number;
}

} // namespace zova::bench
