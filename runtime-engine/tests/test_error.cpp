#include <gtest/gtest.h>

#include "runtime-engine/error/error.hpp"

namespace {

using runtime_engine::RuntimeError;

TEST(RuntimeError, DisplayTextsAndCodes) {
  struct Case {
    RuntimeError error;
    const char* display;
    const char* code;
  };
  const Case cases[] = {
      {RuntimeError::already_running(), "account is already running locally", "ACCOUNT_ALREADY_RUNNING"},
      {RuntimeError::not_running(), "account is not running locally", "ACCOUNT_NOT_RUNNING"},
      {RuntimeError::browser_not_configured(), "browser sidecar is not configured", "BROWSER_NOT_CONFIGURED"},
      {RuntimeError::proxy_unavailable("D"), "proxy is unavailable: D", "PROXY_UNAVAILABLE"},
      {RuntimeError::launch_failed("runtime lease does not match active session"),
       "failed to launch browser: runtime lease does not match active session", "BROWSER_LAUNCH_FAILED"},
      {RuntimeError::stop_failed("x"), "failed to stop browser: x", "BROWSER_STOP_FAILED"},
      {RuntimeError::cookie_sync_failed("y"), "failed to sync cookies: y", "COOKIE_SYNC_FAILED"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.code(), c.code);
  }
}

}  // namespace
