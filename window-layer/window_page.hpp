// Which page of a window a call came from, and whether the window still shows
// that page. Each document the window loads makes an id of its own when it
// begins and sends it with every call; a reload, a navigation or the end of
// the web process ends the page shown until then, so that nothing of it (a
// long poll, a reply, a listener) takes work meant for the page shown now.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace window_layer {

// The life of one page; read from any thread, ended on the window's thread.
class PageLife {
 public:
  // Whether the window still shows the page.
  bool shown() const { return shown_.load(std::memory_order_acquire); }
  void end() { shown_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> shown_{true};
};

// The page one window shows (used on the window's thread only).
class WindowPage {
 public:
  // The window began to show another document, or its web process ended:
  // the page shown until now ends. True when a page ended.
  bool replaced();
  // The page `id` announced itself as the document began: from now on it is
  // the page the window shows (the one before ends). True when a page ended.
  bool began(std::string id);
  // The life of the page `id` when the window shows it; none for a page that
  // ended or never announced itself.
  std::shared_ptr<const PageLife> shown(std::string_view id) const;

 private:
  std::string id_;
  std::shared_ptr<PageLife> life_;
};

}  // namespace window_layer
