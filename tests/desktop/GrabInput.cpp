// Another program that takes the input, as a screen locker or another
// program's menu does, for the desktop tests:
//   frelt_grab_input [keyboard] [pointer] [cover]
// keyboard: an active grab of the keyboard; pointer: of the pointer; cover:
// a window over the whole screen that the window manager does not manage
// (override-redirect), which the grabs are taken on. Each grab is tried
// until the server grants it (a second at most), and the outcome is printed
// ("keyboard grabbed", "pointer grabbed", "... refused"). SIGUSR1 lets the
// grabs go ("released") and SIGUSR2 takes them again; SIGTERM ends it.
//   frelt_grab_input held
// asks once whether another client holds the keyboard now: exits 0 when
// one does, 1 when the keyboard is free (taken for a moment to see).
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

xcb_connection_t* connection = nullptr;
xcb_window_t target = XCB_WINDOW_NONE;
bool wantKeyboard = false;
bool wantPointer = false;

bool grabKeyboardOnce() {
    auto* reply = xcb_grab_keyboard_reply(connection,
                                          xcb_grab_keyboard(connection, 0, target, XCB_CURRENT_TIME,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                          nullptr);
    const bool ok = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return ok;
}

bool grabPointerOnce() {
    auto* reply = xcb_grab_pointer_reply(
        connection,
        xcb_grab_pointer(connection, 0, target, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
        nullptr);
    const bool ok = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return ok;
}

// As screen lockers do: tried again while someone else holds it.
void take(const char* what, bool (*once)()) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (once()) {
            std::printf("%s grabbed\n", what);
            std::fflush(stdout);
            return;
        }
        usleep(10000);
    }
    std::printf("%s refused\n", what);
    std::fflush(stdout);
}

void takeAll() {
    if (wantKeyboard) take("keyboard", grabKeyboardOnce);
    if (wantPointer) take("pointer", grabPointerOnce);
}

void releaseAll() {
    if (wantKeyboard) xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    if (wantPointer) xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    // A round trip: the releases have reached the server when it says so.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::printf("released\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bool cover = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        wantKeyboard = wantKeyboard || arg == "keyboard";
        wantPointer = wantPointer || arg == "pointer";
        cover = cover || arg == "cover";
    }
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "frelt_grab_input: no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    target = screen->root;
    if (argc == 2 && std::string(argv[1]) == "held") {
        const bool free = grabKeyboardOnce();
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_disconnect(connection);
        return free ? 1 : 0;
    }
    if (cover) {
        target = xcb_generate_id(connection);
        const std::uint32_t values[] = {screen->black_pixel, 1,
                                        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, target, screen->root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        const char name[] = "frelt_grab_input\0frelt_grab_input";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, target, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof(name) - 1, name);
        xcb_map_window(connection, target);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        std::printf("covered\n");
        std::fflush(stdout);
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, 0);
    takeAll();
    pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {signalFd, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) continue;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) std::free(event);
        if (xcb_connection_has_error(connection)) return 1;
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (read(signalFd, &info, sizeof info) != sizeof info) continue;
            if (info.ssi_signo == SIGUSR1) releaseAll();
            else if (info.ssi_signo == SIGUSR2) takeAll();
            else break;
        }
    }
    xcb_disconnect(connection);
    return 0;
}
