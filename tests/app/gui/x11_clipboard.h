#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace korvane::app {

// Another program holding the CLIPBOARD selection on the test's X display, as a text editor
// does: it answers requests for UTF-8 text, a large text in pieces through the INCR protocol of
// the ICCCM. Apart from the tests that use it, so Xlib's macros reach no other header.
class ForeignClipboardOwner {
public:
    // Owns the selection once constructed; `ok()` is false when the display could not be reached.
    // A slow owner (a busy editor, a program on a loaded machine) keeps every request unanswered
    // until `answer()`.
    enum class Pace { prompt, slow };
    explicit ForeignClipboardOwner(std::string text, Pace pace = Pace::prompt);
    ~ForeignClipboardOwner();
    ForeignClipboardOwner(const ForeignClipboardOwner&) = delete;
    ForeignClipboardOwner& operator=(const ForeignClipboardOwner&) = delete;
    bool ok() const { return ok_; }
    // Lets a slow owner answer the requests it holds and those that follow.
    void answer();
    // Whether it still holds the selection, as seen from a connection of its own.
    bool owns_the_clipboard() const;

private:
    void serve();

    std::string text_;
    bool slow_ = false;
    void* display_ = nullptr;
    unsigned long window_ = 0;
    int stop_pipe_[2] = {-1, -1};
    bool ok_ = false;
    std::thread thread_;
};

// The CLIPBOARD selection is one for the whole X display, and the window tests run side by side
// on one, each in a process of its own: a test that sets or reads it takes this turn, a lock on a
// file named after the display, held until its process ends (when its window, which may still
// own the selection, is gone).
void hold_the_clipboard_until_exit();

}  // namespace korvane::app
