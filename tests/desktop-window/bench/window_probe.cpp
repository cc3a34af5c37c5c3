// window-probe (benchmarks only): watches the X display for the top-level
// window of a process and reports when it was drawn.
//   window-probe PID SECONDS shown|content
// Polls every few milliseconds until the named moment or for SECONDS. Prints
// one JSON line with CLOCK_MONOTONIC times in seconds: "shown" when the
// viewable window of PID (by _NET_WM_PID) first holds a drawn (not all black)
// picture, "content" when it first holds more than one colour (a page with
// something on it); null for what was not seen.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::optional<unsigned long> window_pid(Display* display, Window window, Atom pid_atom) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) !=
          Success ||
      !data) {
    return std::nullopt;
  }
  std::optional<unsigned long> pid;
  if (items == 1 && format == 32) pid = *reinterpret_cast<unsigned long*>(data);
  XFree(data);
  return pid;
}

// The viewable top-level window of `pid` of a useful size, or 0.
Window find_window(Display* display, unsigned long pid, Atom pid_atom) {
  Window root = DefaultRootWindow(display), parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable || attributes.width < 200 || attributes.height < 200) continue;
    if (window_pid(display, children[i], pid_atom) == pid) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

struct Picture {
  bool drawn = false;  // some pixel is not black
  bool two_colours = false;
};

Picture look(Display* display, Window window) {
  Picture picture;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return picture;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return picture;
  const unsigned long first = XGetPixel(image, 0, 0);
  for (int y = 0; y < image->height; y += 3) {
    for (int x = 0; x < image->width; x += 3) {
      unsigned long pixel = XGetPixel(image, x, y);
      if ((pixel & 0xFFFFFF) != 0) picture.drawn = true;
      if (pixel != first) picture.two_colours = true;
    }
  }
  XDestroyImage(image);
  return picture;
}

void print_time(const char* name, std::optional<double> at, const char* after) {
  if (at)
    std::printf("\"%s\":%.4f%s", name, *at, after);
  else
    std::printf("\"%s\":null%s", name, after);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const bool until_content = std::string_view(argv[3]) == "content";
  const unsigned long pid = std::strtoul(argv[1], nullptr, 10);
  const double deadline = now() + std::atof(argv[2]);
  Display* display = nullptr;
  while (!display && now() < deadline) {
    display = XOpenDisplay(nullptr);
    if (!display) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!display) return 1;
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window may vanish while it is looked at
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  std::optional<double> shown, content;
  Window window = 0;
  while (!content && !(shown && !until_content) && now() < deadline) {
    if (!window) window = find_window(display, pid, pid_atom);
    if (window) {
      Picture picture = look(display, window);
      double at = now();
      if (picture.drawn && !shown) shown = at;
      if (picture.two_colours) content = at;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  std::printf("{");
  print_time("shown", shown, ",");
  print_time("content", content, "}\n");
  XCloseDisplay(display);
  return 0;
}
