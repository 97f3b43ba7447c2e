#include "platform/qt/X11WindowHints.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <xcb/res.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "platform/appkit/Window.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/linux/X11WindowActivation.h"
#include "platform/qt/X11KeyHold.h"

namespace platform::qt::x11 {

namespace {

using platform::x11::askWindowManager;

constexpr std::uint32_t allDesktopsNumber = 0xFFFFFFFF;
constexpr const char* blankName = " ";
constexpr std::uint32_t stateRemove = 0, stateAdd = 1;
// A request from a normal program (not a pager), EWMH's source indication.
constexpr std::uint32_t sourceProgram = 1;
// The Motif hints: flags, functions, decorations, input mode, status.
constexpr std::uint32_t motifHintsFunctions = 1u << 0;
constexpr std::uint32_t motifFunctionAll = 1u << 0;
constexpr std::uint32_t motifFunctionMove = 1u << 2;

// The names asked for below, interned together the first time any is: the
// first showing of a window then waits for one answer from the server, not
// for one after another.
constexpr const char* namesAskedFor[] = {"ShmSeg",
                                         "UTF8_STRING",
                                         "WM_WINDOW_ROLE",
                                         "_MOTIF_WM_HINTS",
                                         "_NET_ACTIVE_WINDOW",
                                         "_NET_CURRENT_DESKTOP",
                                         "_NET_WM_DESKTOP",
                                         "_NET_WM_NAME",
                                         "_NET_WM_STATE",
                                         "_NET_WM_STATE_SKIP_PAGER",
                                         "_NET_WM_STATE_SKIP_TASKBAR",
                                         "_NET_WM_STATE_STICKY",
                                         "_NET_WM_USER_TIME",
                                         "_NET_WM_USER_TIME_WINDOW"};

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    static std::map<std::pair<xcb_connection_t*, std::string>, xcb_atom_t> known;
    static std::set<xcb_connection_t*> asked;
    if (asked.insert(c).second) {
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (const char* n : namesAskedFor) cookies.push_back(xcb_intern_atom(c, 0, std::uint16_t(std::strlen(n)), n));
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            if (auto* reply = xcb_intern_atom_reply(c, cookies[i], nullptr)) {
                if (reply->atom != XCB_ATOM_NONE) known[{c, namesAskedFor[i]}] = reply->atom;
                std::free(reply);
            }
        }
    }
    const auto key = std::make_pair(c, std::string(name));
    if (auto it = known.find(key); it != known.end()) return it->second;
    xcb_atom_t found = XCB_ATOM_NONE;
    if (auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr)) {
        found = reply->atom;
        std::free(reply);
    }
    if (found != XCB_ATOM_NONE) known[key] = found;
    return found;
}

// A property asked for, its answer not read yet.
struct PropertyRead {
    xcb_get_property_cookie_t cookie;
    xcb_atom_t type;
};

PropertyRead startRead(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    return {xcb_get_property(c, 0, w, property, type, 0, 64), type};
}

// The 32-bit items of a property (atoms or cardinals); none when absent.
std::optional<std::vector<std::uint32_t>> finishRead(xcb_connection_t* c, const PropertyRead& read) {
    const xcb_atom_t type = read.type;
    auto* reply = xcb_get_property_reply(c, read.cookie, nullptr);
    if (!reply) return std::nullopt;
    std::optional<std::vector<std::uint32_t>> items;
    if (reply->type == type && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        items.emplace(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return items;
}

std::optional<std::vector<std::uint32_t>> read32(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                                 xcb_atom_t type) {
    return finishRead(c, startRead(c, w, property, type));
}

void write32(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
             const std::vector<std::uint32_t>& items) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 32, std::uint32_t(items.size()), items.data());
}

void writeText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& text) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8, std::uint32_t(text.size()), text.data());
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t w) {
    xcb_window_t root = XCB_WINDOW_NONE;
    if (auto* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr)) {
        root = reply->root;
        std::free(reply);
    }
    return root;
}

// A request to the window manager about `w`.
void ask(xcb_connection_t* c, xcb_window_t w, xcb_atom_t type, const std::array<std::uint32_t, 5>& data) {
    const xcb_window_t root = rootOf(c, w);
    if (root != XCB_WINDOW_NONE) askWindowManager(c, root, w, type, data);
}

struct State {
    const char* name;
    bool WindowHints::*wanted;
};
constexpr State states[] = {{"_NET_WM_STATE_STICKY", &WindowHints::allDesktops},
                            {"_NET_WM_STATE_SKIP_TASKBAR", &WindowHints::skipTaskbar},
                            {"_NET_WM_STATE_SKIP_PAGER", &WindowHints::skipPager}};

// The properties the hints amend: unmapped, they are read all at once
// before any is written, one wait for the server instead of one for each.
struct Reads {
    std::optional<PropertyRead> states, desktop;
};

void applyStates(xcb_connection_t* c, xcb_window_t w, const WindowHints& old, const WindowHints& hints, bool mapped,
                 const Reads& reads) {
    const xcb_atom_t netWmState = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t netWmDesktop = internAtom(c, "_NET_WM_DESKTOP");
    if (mapped) {
        for (const auto& s : states) {
            if (old.*s.wanted != hints.*s.wanted)
                ask(c, w, netWmState, {hints.*s.wanted ? stateAdd : stateRemove, internAtom(c, s.name), 0, sourceProgram, 0});
        }
        if (old.allDesktops != hints.allDesktops) {
            // Back to the desktop in front when it stops being on all.
            std::uint32_t desktop = allDesktopsNumber;
            if (!hints.allDesktops) {
                const auto current = read32(c, rootOf(c, w), internAtom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
                desktop = current && !current->empty() ? current->front() : 0;
            }
            ask(c, w, netWmDesktop, {desktop, sourceProgram, 0, 0, 0});
        }
        return;
    }
    // Unmapped: Qt adds its own states to what the property holds.
    std::vector<std::uint32_t> atoms = finishRead(c, *reads.states).value_or(std::vector<std::uint32_t>{});
    const std::vector<std::uint32_t> before = atoms;
    for (const auto& s : states) {
        const xcb_atom_t a = internAtom(c, s.name);
        atoms.erase(std::remove(atoms.begin(), atoms.end(), a), atoms.end());
        if (hints.*s.wanted) atoms.push_back(a);
    }
    if (atoms != before) write32(c, w, netWmState, XCB_ATOM_ATOM, atoms);
    const auto desktop = finishRead(c, *reads.desktop);
    if (hints.allDesktops) {
        write32(c, w, netWmDesktop, XCB_ATOM_CARDINAL, {allDesktopsNumber});
    } else if (desktop && !desktop->empty() && desktop->front() == allDesktopsNumber) {
        // The window manager then places it on the desktop in front.
        xcb_delete_property(c, w, netWmDesktop);
    }
}

// Takes the move function out of the window's Motif hints (or puts it
// back), on top of what Qt wrote there from the window flags.
void applyMovable(xcb_connection_t* c, xcb_window_t w, bool movable, const PropertyRead& read) {
    const xcb_atom_t motif = internAtom(c, "_MOTIF_WM_HINTS");
    std::vector<std::uint32_t> hints = finishRead(c, read).value_or(std::vector<std::uint32_t>{});
    hints.resize(5, 0);
    const std::vector<std::uint32_t> before = hints;
    std::uint32_t& flags = hints[0];
    std::uint32_t& functions = hints[1];
    if (!(flags & motifHintsFunctions)) {
        if (movable) return;
        flags |= motifHintsFunctions;
        functions = motifFunctionAll;
    }
    // With "all" the bits list the functions taken away.
    const bool listsExclusions = functions & motifFunctionAll;
    if (movable == listsExclusions) functions &= ~motifFunctionMove;
    else functions |= motifFunctionMove;
    if (hints != before) write32(c, w, motif, motif, hints);
}

// Where the window manager reads the window's user time: the window Qt
// keeps for it where the window manager supports one, else the window.
xcb_window_t userTimeWindowOf(xcb_connection_t* c, xcb_window_t w, xcb_atom_t userTimeWindow) {
    const auto named = read32(c, w, userTimeWindow, XCB_ATOM_WINDOW);
    return named && !named->empty() && named->front() != XCB_WINDOW_NONE ? named->front() : w;
}

}  // namespace

bool requestActivation(QWindow& window, std::uint32_t userTime) {
    xcb_connection_t* c = qtConnection();
    if (!c || !window.handle()) return false;
    const auto w = static_cast<xcb_window_t>(window.winId());
    // The keys typed from now until the window has the focus are its own.
    holdKeysFor(window);
    if (userTime == 0) userTime = platform::x11::serverTime();
    const xcb_atom_t userTimeWindow = internAtom(c, "_NET_WM_USER_TIME_WINDOW");
    const xcb_atom_t userTimeProperty = internAtom(c, "_NET_WM_USER_TIME");
    const xcb_atom_t activeWindow = internAtom(c, "_NET_ACTIVE_WINDOW");
    // Both need answers from the server, which the window manager holds
    // while it takes in the window just mapped: asked here, they would keep
    // the main thread waiting that long, before the window's first paint. A
    // worker waits instead (Qt's connection may be used from any thread),
    // one request after another, so that the last window shown is the last
    // to ask.
    static const auto requests = dispatch::Queue::makeSerial("org.frelt.activation");
    requests->async([c, w, userTime, userTimeWindow, userTimeProperty, activeWindow] {
        // Read by the window manager when it decides on the focus, at the
        // map and on the request below.
        if (userTime != 0)
            write32(c, userTimeWindowOf(c, w, userTimeWindow), userTimeProperty, XCB_ATOM_CARDINAL, {userTime});
        ask(c, w, activeWindow, {sourceProgram, userTime, XCB_WINDOW_NONE, 0, 0});
        xcb_flush(c);
    });
    return true;
}

WindowHints hintsFor(const WindowProperties& p) {
    WindowHints h;
    h.allDesktops = p.collectionBehavior & collectionbehavior::canJoinAllSpaces;
    // Left out of the window cycle, or a window that only comes and goes:
    // the taskbar and the pager list neither.
    const bool outOfCycle = p.collectionBehavior & (collectionbehavior::transient | collectionbehavior::ignoresCycle);
    h.skipTaskbar = outOfCycle;
    h.skipPager = outOfCycle;
    h.titleShown = p.titleVisible;
    h.movable = p.movable;
    h.title = p.title;
    return h;
}

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool available() { return qtConnection() != nullptr; }

int readSharedPicturesAhead(QWindow& window, QSize picture, bool waitForAnswers) {
    xcb_connection_t* c = qtConnection();
    if (!c || !window.handle() || picture.isEmpty()) return 0;
    const auto* resources = xcb_get_extension_data(c, &xcb_res_id);
    const auto* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (!resources || !resources->present || !shm || !shm->present) return 0;
    // The connection's segments: every resource of the client that owns the
    // window (asking for the segments' type alone finds none on Xorg).
    const xcb_res_resource_id_spec_t everything{0, 0};
    const auto w = static_cast<xcb_window_t>(window.winId());
    auto* reply = xcb_res_query_resource_bytes_reply(c, xcb_res_query_resource_bytes(c, w, 1, &everything), nullptr);
    if (!reply) return 0;  // an older server
    const xcb_atom_t segmentType = internAtom(c, "ShmSeg");
    // Read once each: a segment lives as long as the picture it holds.
    static std::set<std::pair<xcb_connection_t*, std::uint32_t>> read;
    std::vector<std::uint32_t> unread;
    for (auto it = xcb_res_query_resource_bytes_sizes_iterator(reply); it.rem; xcb_res_resource_size_value_next(&it))
        if (it.data->size.spec.type == segmentType && read.insert({c, it.data->size.spec.resource}).second)
            unread.push_back(it.data->size.spec.resource);
    std::free(reply);
    if (unread.empty()) return 0;

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const auto width = static_cast<std::uint16_t>(picture.width());
    const auto height = static_cast<std::uint16_t>(picture.height());
    const xcb_pixmap_t scratch = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, scratch, screen->root, width, height);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, scratch, 0, nullptr);
    // Checked, so that a segment smaller than the picture (another window's)
    // is refused quietly instead of as an error Qt would report.
    std::vector<xcb_void_cookie_t> reads;
    for (const std::uint32_t segment : unread)
        reads.push_back(xcb_shm_put_image_checked(c, scratch, gc, width, height, 0, 0, width, height, 0, 0,
                                                  screen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0));
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, scratch);
    xcb_flush(c);
    int asked = 0;
    for (const auto& cookie : reads) {
        if (!waitForAnswers) {
            xcb_discard_reply(c, cookie.sequence);
            ++asked;
        } else if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            std::free(error);
        } else {
            ++asked;
        }
    }
    return asked;
}

void apply(QWindow& window, const WindowHints& old, const WindowHints& hints, bool mapped) {
    xcb_connection_t* c = qtConnection();
    if (!c || !window.handle()) return;
    if (mapped && old == hints) return;
    const auto w = static_cast<xcb_window_t>(window.winId());
    Reads reads;
    if (!mapped) {
        reads.states = startRead(c, w, internAtom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM);
        reads.desktop = startRead(c, w, internAtom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    }
    std::optional<PropertyRead> motif;
    if (!hints.movable || !old.movable) {
        const xcb_atom_t motifHints = internAtom(c, "_MOTIF_WM_HINTS");
        motif = startRead(c, w, motifHints, motifHints);
    }
    applyStates(c, w, old, hints, mapped, reads);
    if (motif) applyMovable(c, w, hints.movable, *motif);
    const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
    if (!mapped || old.title != hints.title) {
        const xcb_atom_t role = internAtom(c, "WM_WINDOW_ROLE");
        if (hints.title.empty()) xcb_delete_property(c, w, role);
        else writeText(c, w, role, XCB_ATOM_STRING, hints.title);
    }
    // The decoration shows the window's name: a blank one while the title
    // is hidden (for an empty name some window managers show a placeholder
    // such as "Unnamed Window"; a space shows as nothing everywhere). Qt
    // writes the name when the title changes; a title shown again is
    // written back here.
    if (!hints.titleShown || !old.titleShown) {
        const std::string name = hints.titleShown ? hints.title : blankName;
        writeText(c, w, internAtom(c, "_NET_WM_NAME"), utf8, name);
        writeText(c, w, XCB_ATOM_WM_NAME, utf8, name);
    }
    xcb_flush(c);
}

std::optional<bool> pointerButtonsDown() {
    xcb_connection_t* c = qtConnection();
    if (!c) return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    if (!screen.rem) return std::nullopt;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen.data->root), nullptr);
    if (!reply) return std::nullopt;
    constexpr std::uint16_t buttons = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3;
    const bool down = (reply->mask & buttons) != 0;
    std::free(reply);
    return down;
}

std::optional<QPoint> takePlaceFromServer(QWindow& window) {
    xcb_connection_t* c = qtConnection();
    if (!c || !window.handle()) return std::nullopt;
    const auto w = xcb_window_t(window.winId());
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!geometry) return std::nullopt;
    xcb_configure_notify_event_t told{};
    told.response_type = XCB_CONFIGURE_NOTIFY;
    told.event = told.window = w;
    told.above_sibling = XCB_WINDOW_NONE;
    told.width = geometry->width;
    told.height = geometry->height;
    told.border_width = geometry->border_width;
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    auto* translated = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
    if (!translated) return std::nullopt;
    told.x = translated->dst_x;
    told.y = translated->dst_y;
    std::free(translated);
    // Qt scales its coordinates about each screen's top-left corner, which
    // the server's and Qt's share.
    const QPoint origin = window.screen() ? window.screen()->geometry().topLeft() : QPoint();
    const qreal ratio = window.devicePixelRatio() > 0 ? window.devicePixelRatio() : 1.0;
    const QPoint place = origin + ((QPointF(told.x, told.y) - QPointF(origin)) / ratio).toPoint();
    if (place == window.geometry().topLeft()) return std::nullopt;
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&told));
    xcb_flush(c);
    return place;
}

}  // namespace platform::qt::x11
