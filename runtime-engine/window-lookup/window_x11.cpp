// The window list of the X display: the window manager's _NET_CLIENT_LIST
// when one runs, else every window found by walking the tree from the root.
// A window's owner is its _NET_WM_PID.
//
// The requests of each step go out together and their replies are read
// after (XCB): a capture costs a handful of round trips to the server instead
// of several for every window. The page lists the running browsers every
// second, and each round trip woke a thread of the program and the server.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime-engine/window-lookup/window_lookup.hpp"

namespace runtime_engine::window_lookup {

namespace {

struct ConnectionCloser {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

struct FreeDeleter {
  void operator()(void* data) const { std::free(data); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// A reply, or none when the request failed (its error is freed here).
template <class T, class Cookie, class Fetch>
Reply<T> reply(xcb_connection_t* connection, Fetch fetch, Cookie cookie, bool& failed) {
  xcb_generic_error_t* error = nullptr;
  Reply<T> answer(fetch(connection, cookie, &error));
  if (error) {
    std::free(error);
    failed = true;
    return nullptr;
  }
  if (!answer) failed = true;
  return answer;
}

xcb_get_property_cookie_t ask_cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                        xcb_atom_t type) {
  return xcb_get_property(connection, 0, window, property, type, 0, 1 << 20);
}

// The 32-bit items of a property reply, none when the property is absent or
// of another type or format.
std::optional<std::vector<std::uint32_t>> cardinals(const xcb_get_property_reply_t* answer, xcb_atom_t type) {
  if (!answer || answer->type != type || answer->format != 32) return std::nullopt;
  const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(answer));
  const int bytes = xcb_get_property_value_length(answer);
  return std::vector<std::uint32_t>(items, items + bytes / 4);
}

xcb_atom_t atom(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie, bool& failed) {
  auto answer = reply<xcb_intern_atom_reply_t>(connection, xcb_intern_atom_reply, cookie, failed);
  return answer ? answer->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_intern_atom_cookie_t ask_atom(xcb_connection_t* connection, const char* name) {
  return xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
}

// Every window below `root` in depth-first order (a window, then the windows
// below it, then its next sibling), asked level by level: one round trip a
// level.
std::vector<xcb_window_t> walk_tree(xcb_connection_t* connection, xcb_window_t root, bool& failed) {
  std::unordered_map<xcb_window_t, std::vector<xcb_window_t>> children_of;
  std::vector<xcb_window_t> level{root};
  while (!level.empty() && !failed) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(level.size());
    for (xcb_window_t window : level) cookies.push_back(xcb_query_tree(connection, window));
    std::vector<xcb_window_t> next;
    for (std::size_t i = 0; i < level.size(); ++i) {
      auto tree = reply<xcb_query_tree_reply_t>(connection, xcb_query_tree_reply, cookies[i], failed);
      if (!tree) continue;
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      auto& listed = children_of[level[i]];
      listed.assign(children, children + xcb_query_tree_children_length(tree.get()));
      next.insert(next.end(), listed.begin(), listed.end());
    }
    level = std::move(next);
  }
  std::vector<xcb_window_t> found;
  std::vector<std::pair<xcb_window_t, std::size_t>> path{{root, 0}};  // a window and its next child
  while (!path.empty()) {
    auto& [window, next_child] = path.back();
    const auto& children = children_of[window];
    if (next_child == children.size()) {
      path.pop_back();
      continue;
    }
    const xcb_window_t child = children[next_child++];
    found.push_back(child);
    path.emplace_back(child, 0);
  }
  return found;
}

struct Questions {
  xcb_get_property_cookie_t pid;
  xcb_get_window_attributes_cookie_t attributes;
  xcb_get_geometry_cookie_t geometry;
};

WindowDescription describe(xcb_connection_t* connection, xcb_window_t window, const Questions& asked, bool& failed) {
  WindowDescription description;
  description.number = static_cast<std::int64_t>(window);
  auto pid_reply = reply<xcb_get_property_reply_t>(connection, xcb_get_property_reply, asked.pid, failed);
  if (auto pid = cardinals(pid_reply.get(), XCB_ATOM_CARDINAL); pid && !pid->empty()) {
    description.pid = static_cast<std::int64_t>((*pid)[0]);
  }
  auto attributes =
      reply<xcb_get_window_attributes_reply_t>(connection, xcb_get_window_attributes_reply, asked.attributes, failed);
  auto geometry = reply<xcb_get_geometry_reply_t>(connection, xcb_get_geometry_reply, asked.geometry, failed);
  if (attributes && geometry) {
    description.layer = attributes->override_redirect ? 1 : 0;
    description.on_screen = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    description.size = std::pair<double, double>(geometry->width, geometry->height);
  }
  return description;
}

}  // namespace

std::optional<WindowSnapshot> capture() {
  int screen_number = 0;
  Connection connection(xcb_connect(nullptr, &screen_number));
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c)) return std::nullopt;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return std::nullopt;
  const xcb_window_t root = screens.data->root;

  // A failed request (a window destroyed meanwhile included) gives no
  // snapshot: the listings then skip their window checks instead of taking a
  // half list for closed windows.
  bool failed = false;
  auto client_list_cookie = ask_atom(c, "_NET_CLIENT_LIST");
  auto pid_cookie = ask_atom(c, "_NET_WM_PID");
  const xcb_atom_t client_list_atom = atom(c, client_list_cookie, failed);
  const xcb_atom_t pid_atom = atom(c, pid_cookie, failed);
  if (failed) return std::nullopt;

  std::vector<xcb_window_t> windows;
  auto clients_reply = reply<xcb_get_property_reply_t>(
      c, xcb_get_property_reply, ask_cardinals(c, root, client_list_atom, XCB_ATOM_WINDOW), failed);
  if (auto clients = cardinals(clients_reply.get(), XCB_ATOM_WINDOW)) {
    windows.assign(clients->begin(), clients->end());
  } else {
    windows = walk_tree(c, root, failed);
  }

  std::vector<Questions> asked;
  asked.reserve(windows.size());
  for (xcb_window_t window : windows) {
    asked.push_back({ask_cardinals(c, window, pid_atom, XCB_ATOM_CARDINAL), xcb_get_window_attributes(c, window),
                     xcb_get_geometry(c, window)});
  }
  std::vector<WindowDescription> descriptions;
  descriptions.reserve(windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i) descriptions.push_back(describe(c, windows[i], asked[i], failed));
  if (failed || xcb_connection_has_error(c)) return std::nullopt;
  return WindowSnapshot::from(descriptions);
}

}  // namespace runtime_engine::window_lookup
