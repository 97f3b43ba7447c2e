// Another program that owns an X selection, for the desktop tests:
//   frelt_selection_owner SELECTION MODE [TARGET FILE]...
// SELECTION is CLIPBOARD or PRIMARY. MODE says how requests for it are met:
// serve: each TARGET named is answered with the bytes of its FILE, TARGETS
//        with the list of them, anything else refused;
// silent: nothing is ever answered, as a program that hangs does;
// dies: the first request ends this program without an answer, as a
//       program that crashes while asked does.
// Prints "owning" once the server made it the owner, "asked TARGET" for each
// request and "lost" when another program took the selection (it then ends);
// SIGTERM ends it.
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

xcb_connection_t* connection = nullptr;

xcb_atom_t atom(const std::string& name) {
    auto* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

std::string atomName(xcb_atom_t a) {
    auto* reply = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, a), nullptr);
    if (!reply) return "?";
    std::string name(xcb_get_atom_name_name(reply), std::size_t(xcb_get_atom_name_name_length(reply)));
    std::free(reply);
    return name;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: frelt_selection_owner CLIPBOARD|PRIMARY serve|silent|dies [TARGET FILE]...\n");
        return 2;
    }
    const std::string mode = argv[2];
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t selection = atom(argv[1]);
    const xcb_atom_t targets = atom("TARGETS");
    std::map<xcb_atom_t, std::string> contents;
    for (int i = 3; i + 1 < argc; i += 2) {
        std::ifstream in(argv[i + 1], std::ios::binary);
        contents[atom(argv[i])] = std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A window of its own that hears of property changes: the owner must
    // name a time, which a property change on it gives.
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
    xcb_timestamp_t now = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const bool property = (event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY;
        if (property) now = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        std::free(event);
        if (property) break;
    }
    xcb_set_selection_owner(connection, window, selection, now);
    auto* owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owning = owner && owner->owner == window;
    std::free(owner);
    if (!owning) {
        say("refused");
        return 1;
    }
    say("owning");

    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    const int signals = signalfd(-1, &mask, 0);
    pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {signals, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const uint8_t type = event->response_type & ~0x80;
            if (type == XCB_SELECTION_CLEAR) {
                std::free(event);
                say("lost");
                return 0;
            }
            if (type != XCB_SELECTION_REQUEST) {
                std::free(event);
                continue;
            }
            const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
            std::free(event);
            say("asked " + atomName(request.target));
            if (mode == "dies") {
                xcb_disconnect(connection);
                return 0;
            }
            if (mode == "silent") continue;
            xcb_atom_t answered = request.property == XCB_ATOM_NONE ? request.target : request.property;
            if (request.target == targets) {
                std::vector<xcb_atom_t> offered{targets};
                for (const auto& [target, bytes] : contents) offered.push_back(target);
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, answered, XCB_ATOM_ATOM,
                                    32, uint32_t(offered.size()), offered.data());
            } else if (auto found = contents.find(request.target); found != contents.end()) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, answered, request.target,
                                    8, uint32_t(found->second.size()), found->second.data());
            } else {
                answered = XCB_ATOM_NONE;
            }
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request.time;
            notify.requestor = request.requestor;
            notify.selection = request.selection;
            notify.target = request.target;
            notify.property = answered;
            xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&notify));
            xcb_flush(connection);
        }
        if (xcb_connection_has_error(connection)) return 1;
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) return 0;
    }
}
