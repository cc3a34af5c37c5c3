/*
 * Keeps one window's current page: began ends any earlier life and starts a fresh one under the
 * new id, and shown returns that life only for the matching id.
 */
#include "window-layer/window_page.hpp"

namespace window_layer {

bool WindowPage::replaced() {
  if (!life_) return false;
  life_->end();
  life_.reset();
  id_.clear();
  return true;
}

bool WindowPage::began(std::string id) {
  // Announcing the current id again keeps the same life and reports no page ended.
  if (life_ && id == id_) return false;
  const bool ended = replaced();
  id_ = std::move(id);
  life_ = std::make_shared<PageLife>();
  return ended;
}

std::shared_ptr<const PageLife> WindowPage::shown(std::string_view id) const {
  if (!life_ || id.empty() || id != id_) return nullptr;
  return life_;
}

}  // namespace window_layer
