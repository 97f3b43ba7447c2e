/*
 * Fetches what a selection's owner offers over a private X connection, with one deadline for all
 * the waits on the owner. readSelection asks for TARGETS, turns the atoms into names and converts
 * the wanted ones one after another. The conversions share one window and one property, so each
 * must end before the next starts. Reader::convert waits for the owner's notice and takes the
 * property, going on to takeInParts when the answer is announced as INCR. Events are read only in
 * waitFor, which drops those its caller does not want.
 */
#include "platform/linux/X11SelectionReader.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// xcb hands out replies allocated with malloc, so they must go back through free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Borrows the connection and never closes it; its window goes when the connection does. setUp must
// succeed before anything is converted.
class Reader {
public:
    Reader(xcb_connection_t* connection, Clock::time_point deadline) : c_(connection), deadline_(deadline) {}

    bool setUp(const std::string& selection) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        if (!screen) return false;
        selection_ = atom(selection);
        property_ = atom("FRELT_SELECTION");
        incr_ = atom("INCR");
        window_ = xcb_generate_id(c_);
        // Property changes: a large answer comes in parts (INCR), each
        // announced by a change of the property.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // The window is never mapped and serves only as the requestor that holds the property. Its
        // event mask is set at creation, before any conversion can change the property.
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        return selection_ != XCB_ATOM_NONE && property_ != XCB_ATOM_NONE;
    }

    // The 0 has the server create a missing atom, so XCB_ATOM_NONE here means that the request
    // failed.
    xcb_atom_t atom(const std::string& name) {
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.c_str()), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The name in the reply has no terminating zero, so its length must be passed along. A failed
    // request gives an empty name.
    std::string atomName(xcb_atom_t a) {
        Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, a), nullptr));
        if (!reply) return {};
        return std::string(xcb_get_atom_name_name(reply.get()), std::size_t(xcb_get_atom_name_name_length(reply.get())));
    }

    bool owned() {
        Reply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr));
        return reply && reply->owner != XCB_WINDOW_NONE;
    }

    // The bytes the owner gives for `target`, none when it refuses, fails
    // or the deadline passes.
    std::optional<std::string> convert(xcb_atom_t target, xcb_atom_t* type = nullptr) {
        // A value left by an earlier conversion that broke off must go first, or it could be read
        // as the answer to this one.
        xcb_delete_property(c_, window_, property_);
        xcb_convert_selection(c_, window_, selection_, target, property_, XCB_CURRENT_TIME);
        xcb_flush(c_);
        std::optional<xcb_atom_t> answered;
        if (!waitFor([&](const xcb_generic_event_t& event) {
                if ((event.response_type & ~0x80) != XCB_SELECTION_NOTIFY) return false;
                const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
                if (notify.requestor != window_ || notify.selection != selection_) return false;
                answered = notify.property;
                return true;
            }))
            return std::nullopt;
        // The owner refuses a target by naming no property in its notice.
        if (*answered == XCB_ATOM_NONE) return std::nullopt;
        xcb_atom_t got = XCB_ATOM_NONE;
        // Taking the property also deletes it, and for an INCR answer that deletion is what tells
        // the owner to send the first part.
        auto bytes = take(&got);
        if (!bytes) return std::nullopt;
        if (got == incr_) return takeInParts(type);
        if (type) *type = got;
        return bytes;
    }

private:
    // Reads and deletes the property.
    std::optional<std::string> take(xcb_atom_t* type) {
        // The 1 asks for deletion, which the server does only when the value was read to its end.
        // The length counts units of four bytes, hence the division: the limit covers any value in
        // one request.
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4), nullptr));
        if (!reply) return std::nullopt;
        *type = reply->type;
        const int length = xcb_get_property_value_length(reply.get());
        const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
        xcb_flush(c_);
        return std::string(value, std::size_t(std::max(0, length)));
    }

    // The owner sends a large answer in parts: each part is a new value of
    // the property, taken (deleted) before the next comes; an empty one ends it.
    std::optional<std::string> takeInParts(xcb_atom_t* type) {
        std::string all;
        for (;;) {
            // Our own deletion of the property is announced as well, with another state. Without
            // the check for a new value it would wake this loop too early, and the missing
            // property would read as the empty part that ends the transfer. The change that
            // brought the INCR value comes before the owner's notice, so convert's wait has
            // already dropped it.
            if (!waitFor([&](const xcb_generic_event_t& event) {
                    if ((event.response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
                    const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
                    return notify.window == window_ && notify.atom == property_ &&
                           notify.state == XCB_PROPERTY_NEW_VALUE;
                }))
                return std::nullopt;
            xcb_atom_t got = XCB_ATOM_NONE;
            auto part = take(&got);
            if (!part) return std::nullopt;
            if (part->empty()) {
                if (type) *type = got;
                return all;
            }
            all += *part;
        }
    }

    // Reads events until `wanted` takes one, or the deadline passes, or the
    // connection breaks.
    template <typename Wanted>
    bool waitFor(Wanted&& wanted) {
        for (;;) {
            // The queue is emptied before polling, because events that xcb read while waiting for
            // a reply no longer make the descriptor readable.
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                const bool found = wanted(*event);
                std::free(event);
                if (found) return true;
            }
            if (xcb_connection_has_error(c_)) return false;
            // Rounded down to whole milliseconds, so less than one left counts as passed.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0) return false;
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            // The result does not matter: after data, a timeout or a signal the loop looks at the
            // queue and the clock again. With 2500 ms left it polls for at most 1000 and then
            // works out the rest anew.
            poll(&fd, 1, int(std::min<long long>(left, 1000)));
        }
    }

    xcb_connection_t* c_;
    Clock::time_point deadline_;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t property_ = XCB_ATOM_NONE;
    xcb_atom_t incr_ = XCB_ATOM_NONE;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

}  // namespace

std::optional<std::vector<MimeEntry>> readSelection(const std::string& selection,
                                                    const std::function<bool(const std::string& target)>& wanted,
                                                    std::chrono::milliseconds deadline) {
    // Taken before connecting, so the time the connection needs counts against the deadline.
    const auto until = Clock::now() + deadline;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, and that one has to be disconnected too,
    // so the guard comes before the error check.
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> closing(connection, xcb_disconnect);
    if (xcb_connection_has_error(connection)) return std::nullopt;
    Reader reader(connection, until);
    std::vector<MimeEntry> entries;
    if (!reader.setUp(selection) || !reader.owned()) return entries;
    const auto targetList = reader.convert(reader.atom("TARGETS"));
    if (!targetList) return entries;
    std::vector<std::string> names;
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targetList->data());
    // The answer is an array of 32-bit atoms, and the division ignores an incomplete one at the
    // end: 14 bytes give three. Each name costs a round trip.
    for (std::size_t i = 0; i < targetList->size() / sizeof(xcb_atom_t); ++i) names.push_back(reader.atomName(atoms[i]));
    const std::string utf8Text = mimetype::plainText;
    // Looked up over the whole list beforehand, since the owner may list UTF8_STRING ahead of the
    // MIME type. Renaming it then would give two entries of the same type.
    const bool offersUtf8Text = std::find(names.begin(), names.end(), utf8Text) != names.end();
    for (const std::string& name : names) {
        std::string as = name;
        if (name == "UTF8_STRING" && !offersUtf8Text) as = utf8Text;
        // The filter sees the name the entry will carry, while the conversion below still asks for
        // the owner's own target name.
        if (!wanted(as)) continue;
        const auto bytes = reader.convert(reader.atom(name));
        if (!bytes) {
            // An owner that stopped answering answers nothing more.
            if (std::chrono::steady_clock::now() >= until) break;
            continue;
        }
        entries.push_back({as, Data(bytes->begin(), bytes->end())});
    }
    // What was read before the deadline passed is kept, in the order the owner listed it.
    return entries;
}

}  // namespace platform::x11
