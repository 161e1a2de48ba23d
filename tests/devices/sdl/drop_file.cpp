// Drops a file on an X window as a file manager does, by the XDND protocol: enter, a
// position, the drop, and the file's URI handed over when the window asks for it.
// Usage: drop_file WINDOW_ID PATH (on $DISPLAY). Status 0 once the window said it finished.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Shared by atom() and send(), so main must set all three before the first message goes out.
Display* display;
Window source, target;

// False makes the server create the atom if no client has used the name yet.
Atom atom(const char* name) { return XInternAtom(display, name, False); }

// Sends one XDND message to the target. Its first data word is the source window in every message;
// the other four depend on the type.
void send(const char* type, long l1, long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = atom(type);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(source);
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: drop_file WINDOW_ID PATH\n");
    return 2;
  }
  display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "drop_file: cannot open the display\n");
    return 1;
  }
  // Base 0 accepts the window id in decimal or as hexadecimal with 0x.
  target = std::strtoul(argv[1], nullptr, 0);
  // Never mapped: it serves only as the drag source and the selection's owner.
  source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  // A URI list ends each entry with CR LF. PATH goes in unescaped, so it must be absolute and need
  // no percent encoding.
  const std::string uri = std::string("file://") + argv[2] + "\r\n";
  const Atom uri_list = atom("text/uri-list");
  // Ownership comes before the drop, because the target fetches the URI through this selection.
  XSetSelectionOwner(display, atom("XdndSelection"), source, CurrentTime);

  XWindowAttributes where;
  XGetWindowAttributes(display, target, &where);
  int x = 0, y = 0;
  Window child;
  // XDND positions are in root window coordinates, so the target's centre is translated first.
  XTranslateCoordinates(display, target, DefaultRootWindow(display), where.width / 2,
                        where.height / 2, &x, &y, &child);
  // The top byte holds the protocol version, 5. The lowest bit is clear, so the types are listed
  // in the message itself.
  send("XdndEnter", 5L << 24, static_cast<long>(uri_list), 0, 0);
  // x goes in the high 16 bits and y in the low ones: 300, 200 becomes 19661000.
  send("XdndPosition", 0, (static_cast<long>(x) << 16) | y, CurrentTime,
       static_cast<long>(atom("XdndActionCopy")));
  bool dropped = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    // XNextEvent blocks when the queue is empty, which would defeat the ten-second limit, so the
    // loop sleeps 10 ms instead.
    if (!XPending(display)) {
      struct timespec pause {
        0, 10000000
      };
      nanosleep(&pause, nullptr);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    // A target may send several status messages; only the first one triggers the drop.
    if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus") &&
        !dropped) {
      dropped = true;
      send("XdndDrop", 0, CurrentTime, 0, 0);
    } else if (event.type == SelectionRequest) {
      const XSelectionRequestEvent& request = event.xselectionrequest;
      // The data must be in the requestor's property before the notification below, which tells it
      // to read there.
      XChangeProperty(display, request.requestor, request.property, request.target, 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(uri.data()),
                      static_cast<int>(uri.size()));
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = request.requestor;
      reply.xselection.selection = request.selection;
      reply.xselection.target = request.target;
      reply.xselection.property = request.property;
      reply.xselection.time = request.time;
      XSendEvent(display, request.requestor, False, NoEventMask, &reply);
      XFlush(display);
    } else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndFinished")) {
      XCloseDisplay(display);
      return 0;
    }
  }
  std::fprintf(stderr, "drop_file: the window did not take the drop\n");
  return 1;
}
