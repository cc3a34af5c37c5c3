// The window list of the X display: the window manager's _NET_CLIENT_LIST
// when one runs, else every window found by walking the tree from the root.
// A window's owner is its _NET_WM_PID.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <mutex>

#include "runtime-engine/window-lookup/window_lookup.hpp"

namespace runtime_engine::window_lookup {

namespace {

// Set by the error handler for the thread whose request failed.
thread_local bool x_request_failed = false;

int record_error(Display*, XErrorEvent*) {
  x_request_failed = true;
  return 0;
}

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

struct XFreeDeleter {
  void operator()(void* data) const {
    if (data) XFree(data);
  }
};

// The 32-bit items of a window property, none when it is absent.
std::optional<std::vector<unsigned long>> cardinal_property(Display* display, Window window, Atom property, Atom type) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* raw = nullptr;
  int status = XGetWindowProperty(display, window, property, 0, 1 << 20, False, type, &actual_type, &actual_format,
                                  &count, &remaining, &raw);
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (status != Success || actual_type != type || actual_format != 32) return std::nullopt;
  const auto* items = reinterpret_cast<const unsigned long*>(raw);
  return std::vector<unsigned long>(items, items + count);
}

void walk_tree(Display* display, Window window, std::vector<Window>& out) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
  std::unique_ptr<Window, XFreeDeleter> owned(children);
  for (unsigned int i = 0; i < count; ++i) {
    out.push_back(children[i]);
    walk_tree(display, children[i], out);
  }
}

WindowDescription describe(Display* display, Window window, Atom pid_atom) {
  WindowDescription description;
  description.number = static_cast<std::int64_t>(window);
  if (auto pid = cardinal_property(display, window, pid_atom, XA_CARDINAL); pid && !pid->empty()) {
    description.pid = static_cast<std::int64_t>(static_cast<std::uint32_t>((*pid)[0]));
  }
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes)) {
    description.layer = attributes.override_redirect ? 1 : 0;
    description.on_screen = attributes.map_state == IsViewable;
    description.size = std::pair<double, double>(attributes.width, attributes.height);
  }
  return description;
}

}  // namespace

std::optional<WindowSnapshot> capture() {
  static std::once_flag handler_installed;
  std::call_once(handler_installed, [] { XSetErrorHandler(record_error); });

  DisplayHandle display(XOpenDisplay(nullptr));
  if (!display) return std::nullopt;
  x_request_failed = false;

  const Window root = DefaultRootWindow(display.get());
  const Atom client_list_atom = XInternAtom(display.get(), "_NET_CLIENT_LIST", False);
  const Atom pid_atom = XInternAtom(display.get(), "_NET_WM_PID", False);

  std::vector<Window> windows;
  if (auto clients = cardinal_property(display.get(), root, client_list_atom, XA_WINDOW)) {
    windows.assign(clients->begin(), clients->end());
  } else {
    walk_tree(display.get(), root, windows);
  }
  std::vector<WindowDescription> descriptions;
  descriptions.reserve(windows.size());
  // A failed request (a window destroyed meanwhile included) gives no
  // snapshot: the listings then skip their window checks instead of taking a
  // half list for closed windows.
  for (Window window : windows) descriptions.push_back(describe(display.get(), window, pid_atom));
  XSync(display.get(), False);
  if (x_request_failed) return std::nullopt;
  return WindowSnapshot::from(descriptions);
}

}  // namespace runtime_engine::window_lookup
