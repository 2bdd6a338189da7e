#include "app/x11_clipboard.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <cstring>

namespace korvane::app {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct Connection {
    Display* display = nullptr;
    ~Connection() {
        if (display != nullptr) XCloseDisplay(display);
    }
};

// Waits for an event that `matches`, until nothing has matched for `quiet`. The socket is
// watched a tenth of a second at a time: Xlib may hold an event it has already read from it,
// which XPending gives only when asked again.
template <class Match>
bool next_event(Display* display, XEvent& event, milliseconds quiet, Match matches) {
    const auto deadline = steady_clock::now() + quiet;
    for (;;) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (matches(event)) return true;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left <= milliseconds(0)) return false;
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(std::min<milliseconds::rep>(left.count(), 100)));
    }
}

// One value of the property, deleted as it is read: for a text in pieces that asks the owner
// for the next one.
struct Piece {
    Atom type = 0;
    std::string bytes;
    bool whole = false;  // false when it holds more than was asked for
};

Piece take_property(Display* display, Window window, Atom property, std::size_t max_bytes) {
    Piece piece;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const long length = static_cast<long>(max_bytes / 4 + 1);  // in 32-bit units
    if (XGetWindowProperty(display, window, property, 0, length, True, AnyPropertyType, &piece.type, &format, &items,
                           &after, &data) != Success)
        return piece;
    if (data != nullptr) {
        // Only 8-bit values are text; 32-bit ones (the size that announces pieces) come as longs.
        if (format == 8) piece.bytes.assign(reinterpret_cast<const char*>(data), items);
        XFree(data);
    }
    piece.whole = after == 0 && piece.bytes.size() <= max_bytes;
    if (after != 0) XDeleteProperty(display, window, property);
    return piece;
}

}  // namespace

bool x11_clipboard_reader_available() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

Result<std::string> read_x11_clipboard(std::size_t max_bytes, milliseconds quiet_limit) {
    Connection connection{XOpenDisplay(nullptr)};
    Display* display = connection.display;
    if (display == nullptr) return fail("no X display");
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    const Atom property = XInternAtom(display, "KORVANE_PASTE", False);
    if (XGetSelectionOwner(display, clipboard) == 0) return fail("the clipboard is empty");
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    XFlush(display);

    XEvent event;
    if (!next_event(display, event, quiet_limit,
                    [&](const XEvent& e) { return e.type == SelectionNotify && e.xselection.requestor == window; }))
        return fail("the clipboard's owner did not answer");
    if (event.xselection.property == 0) return fail("the clipboard holds no text");
    Piece first = take_property(display, window, property, max_bytes);
    if (!first.whole) return fail("the clipboard's text is too large");
    if (first.type == utf8) return std::move(first.bytes);
    if (first.type != incr) return fail("the clipboard holds no text");

    // In pieces: each one arrives as a new value of the property; an empty one ends the text.
    std::string text;
    for (;;) {
        if (!next_event(display, event, quiet_limit, [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == property &&
                       e.xproperty.state == PropertyNewValue;
            }))
            return fail("the clipboard's owner stopped sending");
        Piece piece = take_property(display, window, property, max_bytes - text.size());
        if (!piece.whole) return fail("the clipboard's text is too large");
        if (piece.type != utf8 && !piece.bytes.empty()) return fail("the clipboard holds no text");
        if (piece.bytes.empty()) return text;
        text += piece.bytes;
        XFlush(display);
    }
}

}  // namespace korvane::app
