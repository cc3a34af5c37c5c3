/*
 * Checks the registry's claim bookkeeping and its JSON and time helpers. A ClaimSet holds ids
 * being started. claim succeeds only for an id not already held, and a StartingGuard releases its
 * id when destroyed or assigned over. If with_set throws, the set is poisoned for good: claims
 * fail and every id reads as starting. RuntimeRegistry::claim_start must let exactly one of
 * several racing threads win. RuntimeSnapshot serialises with fields in declared order and exact
 * 64-bit tokens.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "common/json/json_write.hpp"
#include "runtime-engine/registry/registry.hpp"

namespace {

using namespace runtime_engine;

TEST(ClaimSet, ClaimsAreExclusiveUntilTheGuardIsDropped) {
  auto starting = std::make_shared<ClaimSet>();
  ASSERT_TRUE(starting->claim("a"));
  {
    // The guard does not claim anything itself. It takes over the claim made just before.
    StartingGuard guard("a", starting);
    EXPECT_FALSE(starting->claim("a"));
    EXPECT_TRUE(starting->contains("a"));
    EXPECT_FALSE(starting->contains("b"));
  }
  EXPECT_FALSE(starting->contains("a"));
  EXPECT_TRUE(starting->claim("a"));
  // A guard whose id is gone already removes nothing and fails nothing.
  starting->release("a");
  { StartingGuard guard("a", starting); }
  EXPECT_TRUE(starting->claim("a"));
  // A guard replaced by another releases its own claim.
  ASSERT_TRUE(starting->claim("b"));
  StartingGuard first("a", starting);
  // Move-assigning a guard releases the claim the old guard held before taking over the new one.
  first = StartingGuard("b", starting);
  EXPECT_FALSE(starting->contains("a"));
  EXPECT_TRUE(starting->contains("b"));
}

TEST(RuntimeRegistry, OfConcurrentClaimsExactlyOneWins) {
  auto registry = RuntimeRegistry::with_browser(std::nullopt);
  std::atomic<int> wins = 0;
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { wins += registry.claim_start("acct") ? 1 : 0; });
  // Clearing the vector joins every jthread, so all claims have finished before wins is read.
  threads.clear();
  EXPECT_EQ(wins.load(), 1);
}

TEST(ClaimSet, PoisonedSetRefusesClaimsAndReportsStarting) {
  auto starting = std::make_shared<ClaimSet>();
  ASSERT_TRUE(starting->claim("held"));
  StartingGuard guard("held", starting);
  EXPECT_THROW(starting->with_set([](auto&) { throw std::runtime_error("holder failed"); }), std::runtime_error);
  EXPECT_TRUE(starting->poisoned());
  EXPECT_FALSE(starting->claim("new"));
  // A poisoned set answers contains with true even for ids never claimed, so callers treat every
  // id as busy.
  EXPECT_TRUE(starting->contains("never-claimed"));
  // Guards remove nothing once poisoned; nothing clears the flag.
  { StartingGuard other("held", starting); }
  EXPECT_FALSE(starting->claim("held"));
  EXPECT_TRUE(starting->poisoned());
}

TEST(RuntimeSnapshot, JsonKeepsDeclaredOrderAndExactTokens) {
  std::vector<RuntimeSnapshot> list = {
      {"a1", RuntimeStatus::running, "l1", "s1", 7},
      {"a2", RuntimeStatus::stopped, "l2", "s2", 18446744073709551615ull},
  };
  EXPECT_EQ(common::json::write_compact(to_json(list[0])),
            R"({"accountId":"a1","status":"running","leaseId":"l1","sessionId":"s1","fencingToken":7})");
  EXPECT_EQ(
      common::json::write_compact(to_json(list)),
      R"([{"accountId":"a1","status":"running","leaseId":"l1","sessionId":"s1","fencingToken":7},)"
      R"({"accountId":"a2","status":"stopped","leaseId":"l2","sessionId":"s2","fencingToken":18446744073709551615}])");
  EXPECT_EQ(common::json::write_compact(to_json(std::vector<RuntimeSnapshot>{})), "[]");
  EXPECT_EQ(to_string(RuntimeStatus::starting), "starting");
  EXPECT_EQ(to_string(RuntimeStatus::exited), "exited");
}

TEST(EpochMsAfter, AddsTheDurationToTheWallClock) {
  using namespace std::chrono;
  const std::uint64_t t = 1'700'000'000;
  const system_clock::time_point now{seconds(t) + milliseconds(500)};
  // 1,700,000,000 s + 500 ms + 300 s gives 1,700,000,300,500 ms.
  EXPECT_EQ(epoch_ms_after(seconds(300), now), (t + 300) * 1000 + 500);
  // Nanoseconds carry into seconds and are rounded down to milliseconds.
  const system_clock::time_point later{seconds(t) + nanoseconds(999'999'999)};
  // 999,999,999 ns + 2 ns is 1 s + 1 ns past t, and the leftover nanosecond is dropped.
  EXPECT_EQ(epoch_ms_after(nanoseconds(2), later), (t + 1) * 1000 + 0);
  // A clock before the epoch counts as the epoch.
  EXPECT_EQ(epoch_ms_after(seconds(1), system_clock::time_point{seconds(-5)}), 1000u);
}

}  // namespace
