/*
 * Maps each runtime error kind to its user-facing text and its stable code through one table
 * indexed by the kind's numeric value; kinds whose text is a prefix get the error's detail
 * appended.
 */
#include "runtime-engine/error/error.hpp"

#include <array>

namespace runtime_engine {

namespace {

struct KindText {
  std::string_view display;  // the whole text, or the prefix before the detail
  bool has_detail;
  std::string_view code;
};

// Rows are looked up by the kind's numeric value, so their order must follow the kinds' order.
constexpr std::array<KindText, 7> kKinds{{
    {"account is already running locally", false, "ACCOUNT_ALREADY_RUNNING"},
    {"account is not running locally", false, "ACCOUNT_NOT_RUNNING"},
    {"browser sidecar is not configured", false, "BROWSER_NOT_CONFIGURED"},
    {"proxy is unavailable: ", true, "PROXY_UNAVAILABLE"},
    {"failed to launch browser: ", true, "BROWSER_LAUNCH_FAILED"},
    {"failed to stop browser: ", true, "BROWSER_STOP_FAILED"},
    {"failed to sync cookies: ", true, "COOKIE_SYNC_FAILED"},
}};

}  // namespace

std::string RuntimeError::display() const {
  const auto& text = kKinds[static_cast<std::size_t>(kind)];
  std::string out(text.display);
  // For the last row, a detail "timed out" gives "failed to sync cookies: timed out"; rows without
  // a detail ignore it.
  if (text.has_detail) out += detail;
  return out;
}

std::string_view RuntimeError::code() const { return kKinds[static_cast<std::size_t>(kind)].code; }

}  // namespace runtime_engine
