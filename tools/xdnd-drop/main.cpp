// xdnd-drop WINDOW X Y FILE
//
// Drags the file onto the X window WINDOW (a decimal or 0x id) at the root
// position (X, Y) and drops it there, speaking the source side of the XDND
// protocol: enter, position, the target's status, drop, the file list
// handed over through the XdndSelection, and the target's finish. Exits 0
// when the target took the drop, 1 when it refused it, 2 on a usage or X
// error, 3 when the target did not answer within five seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Acts as the source of one XDND drag and turns the target's answers into the exit status. Main
// takes the selection, reads the target's version, then sends enter and position, and a drop only
// after an accepting status. Both waits go through nextMessage, which serves requests for the file
// list while it looks for client messages, so the target can fetch the data at either stage.
struct Atoms {
    Atom aware, enter, position, status, drop, finished, selection, actionCopy, uriList;
};

// The braces fill the struct by position, so this order must match the order of the fields.
Atoms internAtoms(Display* display) {
    auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    return {atom("XdndAware"),    atom("XdndEnter"),     atom("XdndPosition"),
            atom("XdndStatus"),   atom("XdndDrop"),      atom("XdndFinished"),
            atom("XdndSelection"), atom("XdndActionCopy"), atom("text/uri-list")};
}

// With an empty event mask the server delivers the event to the client that created the target
// window.
void sendMessage(Display* display, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// "file://" and the path with every byte outside the unreserved set and
// "/" written as %XX, as text/uri-list wants it.
std::string fileUri(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("-._~/", c) != nullptr) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri + "\r\n";
}

void answerSelection(Display* display, const XSelectionRequestEvent& request, const Atoms& atoms,
                     const std::string& uris) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None tells the requestor that the conversion failed; it stays so for another selection or
    // another type.
    reply.xselection.property = None;
    if (request.selection == atoms.selection && request.target == atoms.uriList) {
        // An older requestor may name no property; the target atom then serves as its name.
        const Atom property = request.property != None ? request.property : request.target;
        XChangeProperty(display, request.requestor, property, atoms.uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
        reply.xselection.property = property;
    }
    // The property must be written before this notice, which tells the requestor to read it.
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

// Waits for the next event of interest, answering selection requests on
// the way; false after the time-out.
bool nextMessage(Display* display, const Atoms& atoms, const std::string& uris, XEvent* out,
                 std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Empty Xlib's queue before polling: events already read from the socket would not wake
        // the poll.
        while (XPending(display) > 0) {
            XNextEvent(display, out);
            if (out->type == SelectionRequest) {
                answerSelection(display, out->xselectionrequest, atoms, uris);
                continue;
            }
            if (out->type == ClientMessage) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        // The result is not needed, as the loop checks the queue and the clock again.
        poll(&wait, 1, static_cast<int>(left.count()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: xdnd-drop WINDOW X Y FILE\n");
        return 2;
    }
    const Window target = std::strtoul(argv[1], nullptr, 0);
    const long x = std::strtol(argv[2], nullptr, 10);
    const long y = std::strtol(argv[3], nullptr, 10);
    const std::string uris = fileUri(argv[4]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "xdnd-drop: no X display\n");
        return 2;
    }
    const Atoms atoms = internAtoms(display);
    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Ownership comes before the first message, so a target that asks for the data at once finds
    // an owner.
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    long version = 5;
    // The lower version of the two sides is used: a target announcing 4 gives 4, one announcing 7
    // gives 5. Xlib returns 32-bit items as longs, hence the cast to Atom.
    if (XGetWindowProperty(display, target, atoms.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after,
                           &value) == Success && value != nullptr) {
        if (count == 1) version = std::min<long>(version, *reinterpret_cast<Atom*>(value));
        XFree(value);
    } else {
        std::fprintf(stderr, "xdnd-drop: the window takes no drops\n");
        return 1;
    }

    // One deadline covers both waits: if the status takes two seconds, three are left for the
    // finish.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The version goes in the top byte, so 5 becomes 0x05000000. The clear low bit says that this
    // message itself lists the types.
    sendMessage(display, target, atoms.enter, static_cast<long>(source), version << 24,
                static_cast<long>(atoms.uriList), 0, 0);
    // Root x sits above the lower 16 bits and y in them: 100 and 50 pack to 0x00640032.
    sendMessage(display, target, atoms.position, static_cast<long>(source), 0, (x << 16) | (y & 0xFFFF), CurrentTime,
                static_cast<long>(atoms.actionCopy));
    XEvent event;
    bool accepted = false;
    for (;;) {
        if (!nextMessage(display, atoms, uris, &event, deadline)) return 3;
        if (event.xclient.message_type == atoms.status) {
            accepted = (event.xclient.data.l[1] & 1) != 0;
            break;
        }
    }
    if (!accepted) {
        // A refused drag ends with a leave, so the target can forget it.
        sendMessage(display, target, XInternAtom(display, "XdndLeave", False), static_cast<long>(source), 0, 0, 0, 0);
        return 1;
    }
    sendMessage(display, target, atoms.drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
    for (;;) {
        if (!nextMessage(display, atoms, uris, &event, deadline)) return 3;
        if (event.xclient.message_type == atoms.finished) break;
    }
    // The finish carries a success bit from version 5 on; with an older target its arrival counts
    // as success.
    const bool done = version < 5 || (event.xclient.data.l[1] & 1) != 0;
    XDestroyWindow(display, source);
    XCloseDisplay(display);
    return done ? 0 : 1;
}
