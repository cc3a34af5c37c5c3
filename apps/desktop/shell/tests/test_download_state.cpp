/*
 * Drives DownloadState with a hand-moved clock, checking binding rules, single use, the one-hour
 * expiry and the cap of 32 live reservations. Each test builds its own state, but the cases inside
 * a test share it, so their order matters. The final test checks valid_download_name against its
 * length and character limits.
 */
#include <gtest/gtest.h>

#include "apps/desktop/shell/commands/downloads.hpp"
#include "apps/desktop/shell/state/download_state.hpp"

namespace {

using shell::DownloadState;
using namespace std::chrono_literals;

// A clock the test moves by hand.
struct FakeClock {
  DownloadState::Clock::time_point now{};
  DownloadState::Now reader() {
    // The lambda captures this, so the FakeClock must outlive the DownloadState that reads it.
    return [this] { return now; };
  }
};

TEST(DownloadState, BindingRules) {
  FakeClock clock;
  DownloadState state(clock.reader());
  auto token = state.reserve("/tmp/a.png");
  ASSERT_TRUE(token);
  // 36 characters is the hyphenated text form of a UUID, 8-4-4-4-12 plus four hyphens.
  EXPECT_EQ(token->size(), 36u);

  struct Case {
    std::string token;
    std::string address;
    std::string error;  // empty: bound
  };
  const std::string blob = "blob:ostrelin://localhost/1234";
  // The cases run in order on one state. The successful bind must come before "blob:other" so that
  // case sees a reservation that is already used. "not-issued" with a valid address fails the
  // token lookup, because the address check passes and nothing is bound yet.
  const Case cases[] = {
      {*token, "https://example.com/file", "下载地址无效"},       {*token, "BLOB:x", "下载地址无效"},
      {*token, "blob:" + std::string(2044, 'x'), "下载地址无效"},  // 2049 bytes
      {"not-issued", blob, "保存位置已失效，请重新选择"},         {*token, blob, ""},
      {*token, "blob:other", "保存位置已使用，请重新选择"},
  };
  for (const auto& c : cases) {
    auto bound = state.bind(c.token, c.address);
    EXPECT_EQ(bound ? std::string() : bound.error(), c.error) << c.address.substr(0, 40);
  }
  auto second = state.reserve("/tmp/b.png");
  ASSERT_TRUE(second);
  // The duplicate-address scan runs before the token lookup, so a live second token still fails
  // because blob is held by the first.
  EXPECT_EQ(state.bind(*second, blob).error(), "下载地址已使用");
  // 5 + 2043 = 2048 bytes is exactly kMaxBlobAddress and is accepted, unlike the 2049-byte case
  // above.
  EXPECT_TRUE(state.bind(*second, "blob:" + std::string(2043, 'y')));  // 2048 bytes
}

TEST(DownloadState, DownloadUsesABoundReservationOnce) {
  FakeClock clock;
  DownloadState state(clock.reader());
  auto token = *state.reserve("/tmp/a.png");
  ASSERT_TRUE(state.bind(token, "blob:x"));
  EXPECT_EQ(state.take_for_download("blob:unregistered"), std::nullopt);
  EXPECT_EQ(state.take_for_download("blob:x"), std::filesystem::path("/tmp/a.png"));
  // The first successful take erased the entry, so a second take of the same address finds
  // nothing.
  EXPECT_EQ(state.take_for_download("blob:x"), std::nullopt);
  // The token was erased with the entry, so bind reports it as no longer valid.
  EXPECT_EQ(state.bind(token, "blob:y").error(), "保存位置已失效，请重新选择");
}

TEST(DownloadState, ReservationsExpireAfterAnHour) {
  FakeClock clock;
  DownloadState state(clock.reader());
  auto token = *state.reserve("/tmp/a.png");
  clock.now += 3599s;
  ASSERT_TRUE(state.bind(token, "blob:x"));  // 3599 s: still live
  clock.now += 1s;
  // Now 3600 s old: take_for_download erases the entry and, with it expired, returns nothing.
  EXPECT_EQ(state.take_for_download("blob:x"), std::nullopt);  // consumed and refused

  auto late = *state.reserve("/tmp/b.png");
  clock.now += 3600s;
  // Reserved at t = 3600 and checked at t = 7200; an age of exactly 3600 s is already expired.
  EXPECT_EQ(state.bind(late, "blob:z").error(), "保存位置已失效，请重新选择");
}

TEST(DownloadState, AtMostThirtyTwoLiveReservations) {
  FakeClock clock;
  DownloadState state(clock.reader());
  std::string first = *state.reserve("/tmp/0");
  clock.now += 10s;
  // Together with first, this makes 32 live reservations, so the next one hits the cap.
  for (int i = 1; i < 32; ++i) ASSERT_TRUE(state.reserve("/tmp/" + std::to_string(i)));
  EXPECT_EQ(state.reserve("/tmp/33").error(), "待处理的下载过多，请稍后重试");
  state.release("unknown-token");
  clock.now += 3590s;  // the first is now 3600 s old
  // reserve purges the expired first before counting, leaving 31, so this one fits; the others are
  // 3590 s old and still live.
  EXPECT_TRUE(state.reserve("/tmp/33"));
  EXPECT_EQ(state.bind(first, "blob:x").error(), "保存位置已失效，请重新选择");
}

TEST(DownloadName, Limits) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {std::string(1024, 'a'), true},
      {std::string(1025, 'a'), false},
      {"", false},
      {"a/b.png", false},
      {"a\\b.png", false},
      {"a\tb.png", false},
      {"a\x7f.png", false},
      {"a\xc2\x85.png", false},  // U+0085
      {"a\xc2\xa0.png", true},   // U+00A0
      {"图片.png", true},
  };
  // Per these cases, 1024 bytes is the longest name accepted. Empty names, slashes, backslashes,
  // tab, DEL and U+0085 (C2 85) are refused, while U+00A0 (C2 A0) and non-ASCII text pass.
  for (const auto& c : cases) EXPECT_EQ(shell::commands::valid_download_name(c.name), c.valid) << c.name.substr(0, 20);
}

}  // namespace
