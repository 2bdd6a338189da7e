/*
 * Plays a second program that owns the clipboard, on an X connection and a thread of its own. The
 * constructor takes the selection and then starts serve(), which from then on is the only user of
 * that connection until the destructor joins the thread. The test thread reaches it only by single
 * bytes through a pipe, so a waiting poll() wakes at once and the two share no changing flag. A
 * separate lock function keeps test processes on one display from disturbing each other's
 * clipboard.
 */
#include "app/gui/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace korvane::app {

namespace {

// Texts above this go in pieces of this size, as owners do for texts larger than one request.
constexpr std::size_t kPiece = 256 * 1024;

// What the test thread writes to the owner's thread.
constexpr char kStop = 1;
constexpr char kAnswer = 2;

// One transfer in pieces: the requestor's window and property, and how far it has gone.
struct Transfer {
    Window requestor;
    Atom property;
    // Bytes already written; the next piece starts at this offset in the text.
    std::size_t sent = 0;
    bool done = false;
};

}  // namespace

void hold_the_clipboard_until_exit() {
    // A static runs this once per process. A second open and flock() of the same file would wait
    // for the first lock, which this very process holds.
    static const bool held = [] {
        std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
        // A slash would be read as a directory separator. With DISPLAY ":99" the file name ends in
        // "clipboard_99.lock".
        for (char& c : display)
            if (c == '/' || c == ':') c = '_';
        const std::string path = "/tmp/korvane-test-clipboard" + display + ".lock";
        // Never closed: the lock goes with the process.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    }();
    (void)held;
}

ForeignClipboardOwner::ForeignClipboardOwner(std::string text, Pace pace)
    : text_(std::move(text)), slow_(pace == Pace::slow) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || pipe(stop_pipe_) != 0) return;
    display_ = display;
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, window_, CurrentTime);
    // The server has the last word on who owns a selection, so success is read back from it.
    ok_ = XGetSelectionOwner(display, clipboard) == window_;
    XSync(display, False);
    thread_ = std::thread([this] { serve(); });
}

void ForeignClipboardOwner::answer() {
    const char go = kAnswer;
    (void)!write(stop_pipe_[1], &go, 1);
}

bool ForeignClipboardOwner::owns_the_clipboard() const {
    // Xlib is not set up for two threads on one connection here, and serve() is using display_.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const bool owns = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) == window_;
    XCloseDisplay(display);
    return owns;
}

ForeignClipboardOwner::~ForeignClipboardOwner() {
    // The thread must end before its connection and the pipe are closed. It was never started if
    // the constructor returned early.
    if (thread_.joinable()) {
        const char stop = kStop;
        (void)!write(stop_pipe_[1], &stop, 1);
        thread_.join();
    }
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
    for (int fd : stop_pipe_)
        if (fd >= 0) close(fd);
}

void ForeignClipboardOwner::serve() {
    Display* display = static_cast<Display*>(display_);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    std::vector<Transfer> transfers;
    const auto send_piece = [&](Transfer& t) {
        // A text of 600 KiB goes as 256, 256 and 88 KiB, and the fourth call finds nothing left
        // and writes the empty piece.
        const std::size_t n = std::min(kPiece, text_.size() - t.sent);
        XChangeProperty(display, t.requestor, t.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text_.data() + t.sent), static_cast<int>(n));
        t.sent += n;
        t.done = n == 0;  // the empty piece ends the transfer
    };
    std::vector<XSelectionRequestEvent> held;
    // A copy local to this thread, cleared when the answer byte arrives.
    bool slow = slow_;
    const auto serve_request = [&](const XSelectionRequestEvent& request) {
        XSelectionEvent answer{};
        answer.type = SelectionNotify;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;
        answer.time = request.time;
        // Older requestors may name no property; the target then serves as the property name.
        answer.property = request.property != None ? request.property : request.target;
        if (request.target == targets) {
            const Atom offered[] = {targets, utf8};
            XChangeProperty(display, request.requestor, answer.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
        } else if (request.target != utf8) {
            // No property in the reply tells the requestor that the conversion was refused.
            answer.property = None;
        } else if (text_.size() <= kPiece) {
            XChangeProperty(display, request.requestor, answer.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
        } else {
            // The size goes first; each piece follows once the requestor deletes the last.
            XSelectInput(display, request.requestor, PropertyChangeMask);
            // Xlib takes 32-bit property data as an array of long, even where long has 64 bits.
            const long size = static_cast<long>(text_.size());
            XChangeProperty(display, request.requestor, answer.property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            // No text is sent yet: the requestor's delete of this size property brings the first
            // piece.
            transfers.push_back({request.requestor, answer.property});
        }
        // Sent after the property is written, because the requestor reads it on getting this
        // event.
        XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&answer));
    };
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) {
                if (slow)
                    held.push_back(event.xselectionrequest);
                else
                    serve_request(event.xselectionrequest);
            } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
                // Writing a piece also raises PropertyNotify, as a new value, so only deletes get
                // here. Window and property together pick out the transfer, and several can run at
                // once.
                for (Transfer& t : transfers)
                    if (t.requestor == event.xproperty.window && t.property == event.xproperty.atom && !t.done)
                        send_piece(t);
                std::erase_if(transfers, [](const Transfer& t) { return t.done; });
            }
        }
        XFlush(display);
        // Not for ever: Xlib may hold an event already read from the socket (the requestor's
        // delete of a piece) that XPending gives only when asked again.
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (poll(fds, 2, 100) <= 0) continue;
        if (fds[1].revents != 0) {
            char word = kStop;
            if (read(stop_pipe_[0], &word, 1) != 1 || word == kStop) return;
            slow = false;
            // Held requests are answered in the order they came, and `held` is left empty, so a
            // further answer byte sends nothing twice.
            for (const XSelectionRequestEvent& request : std::exchange(held, {})) serve_request(request);
        }
    }
}

}  // namespace korvane::app
