// The browser runtime's error: one of seven kinds, four with a detail text.
// Its display text is what the user finally sees.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace runtime_engine {

enum class RuntimeErrorKind {
  already_running,
  not_running,
  browser_not_configured,
  proxy_unavailable,
  launch_failed,
  stop_failed,
  cookie_sync_failed,
};

struct RuntimeError {
  RuntimeErrorKind kind;
  std::string detail;  // used by the last four kinds

  static RuntimeError already_running() { return {RuntimeErrorKind::already_running, {}}; }
  static RuntimeError not_running() { return {RuntimeErrorKind::not_running, {}}; }
  static RuntimeError browser_not_configured() { return {RuntimeErrorKind::browser_not_configured, {}}; }
  static RuntimeError proxy_unavailable(std::string detail) {
    return {RuntimeErrorKind::proxy_unavailable, std::move(detail)};
  }
  static RuntimeError launch_failed(std::string detail) { return {RuntimeErrorKind::launch_failed, std::move(detail)}; }
  static RuntimeError stop_failed(std::string detail) { return {RuntimeErrorKind::stop_failed, std::move(detail)}; }
  static RuntimeError cookie_sync_failed(std::string detail) {
    return {RuntimeErrorKind::cookie_sync_failed, std::move(detail)};
  }

  // "account is already running locally", "proxy is unavailable: {detail}", ...
  std::string display() const;
  // "ACCOUNT_ALREADY_RUNNING", "PROXY_UNAVAILABLE", ...
  std::string_view code() const;

  friend bool operator==(const RuntimeError&, const RuntimeError&) = default;
};

template <class T>
using RuntimeResult = std::expected<T, RuntimeError>;

}  // namespace runtime_engine
