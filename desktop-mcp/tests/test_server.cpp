// Start-up with the store, identity freshness, and the call road with short
// time limits.
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "common/io/files.hpp"
#include "desktop-mcp/tests/agent_gateway_fixture.hpp"
#include "tests/support/wait_until.hpp"

namespace desktop_mcp {
namespace {

using namespace test_support;
using namespace std::chrono_literals;

constexpr const char* kBusy =
    R"({"errorCode":"desktop_busy","message":"另一个操作正在执行，请稍后重试","state":"failed"})";
constexpr const char* kQueueFull =
    R"({"errorCode":"desktop_busy","message":"桌面端暂时无法接收操作","state":"failed"})";
constexpr const char* kUnknown =
    R"({"errorCode":"unknown_result","message":"操作结果未知，请检查账号状态；不要自动重复点击或提交","state":"failed"})";
constexpr const char* kRevoked =
    R"({"errorCode":"desktop_unavailable","message":"连接已撤销或桌面端已退出登录","state":"failed"})";

class AgentGateway : public ::testing::Test {
 protected:
  std::filesystem::path store() const { return folder_.path() / "data" / "mcp-connections.json"; }

  void write_store(const std::string& text) {
    std::filesystem::create_directories(store().parent_path());
    std::ofstream(store()) << text;
  }

  // A gateway whose store links Alice's token.
  Server start_linked(Timings timings) {
    Config config;
    config.links["api"] = Link{kAliceToken, kAlice};
    config.links["other"] = Link{"", kAlice};  // an empty token authorizes nothing
    write_store(write_config(config));
    auto server = start(runtime_, store(), timings);
    EXPECT_TRUE(server.has_value());
    return *server;
  }

  std::future<Json> call_async(const Server& server, std::string token = kAliceToken, Json arguments = Json::object()) {
    return asio::co_spawn(runtime_.io(), server.call(std::move(token), "list_accounts", std::move(arguments)),
                          asio::use_future);
  }

  std::optional<ToolRequest> next(const Server& server) { return run(runtime_, server.next_request()); }

  // A poll of `page` and the flag it sets once it waits for a request.
  struct Poll {
    std::future<std::optional<ToolRequest>> answer;
    std::shared_ptr<std::atomic<bool>> waits;
  };
  Poll poll_of(const Server& server, const std::shared_ptr<int>& page) {
    auto waits = std::make_shared<std::atomic<bool>>(false);
    auto answer = asio::co_spawn(runtime_.io(),
                                 server.next_request(page,
                                                     [waits] {
                                                       waits->store(true);
                                                       return true;
                                                     }),
                                 asio::use_future);
    return {std::move(answer), std::move(waits)};
  }

  // A poll of the page `page` that has begun its wait once this returns.
  std::future<std::optional<ToolRequest>> waiting_poll(const Server& server, const std::shared_ptr<int>& page) {
    auto poll = poll_of(server, page);
    EXPECT_TRUE(::test_support::wait_until([&] { return poll.waits->load(); }, 10s));
    return std::move(poll.answer);
  }

  static std::string text(const Json& value) { return value.dump(); }

  test::TempFolder folder_;
  common::Runtime runtime_{2, 2};
};

Timings fast(std::chrono::milliseconds reply_wait = 10s) {
  Timings timings;
  timings.call_lock_wait = 300ms;
  timings.reply_wait = reply_wait;
  timings.poll_wait = 200ms;
  return timings;
}

TEST_F(AgentGateway, FirstStartWritesTheBoundPortOwnerOnly) {
  auto server = start(runtime_, store());  // the data folder does not exist yet
  ASSERT_TRUE(server.has_value()) << server.error();
  EXPECT_NE(server->port(), 0);
  EXPECT_EQ(*common::files::read_file(store()),
            "{\n  \"port\": " + std::to_string(server->port()) + ",\n  \"links\": {}\n}");
  struct stat info {};
  ASSERT_EQ(::stat(store().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AgentGateway, RestartRewritesTheStoreInItsOwnLayout) {
  write_store(
      "{\"port\":0,\"note\":\"x\",\"links\":{\"api\":{\"token\":\"t\",\"identity\":{\"userId\":\"u\","
      "\"organizationId\":\"o\",\"name\":\"n\"}}}}\n");
  ::chmod(store().c_str(), 0644);
  auto server = start(runtime_, store());
  ASSERT_TRUE(server.has_value()) << server.error();
  auto text = *common::files::read_file(store());
  EXPECT_EQ(text, "{\n  \"port\": " + std::to_string(server->port()) +
                      ",\n  \"links\": {\n    \"api\": {\n      \"token\": \"t\",\n      \"identity\": {\n"
                      "        \"userId\": \"u\",\n        \"organizationId\": \"o\"\n      }\n    }\n  }\n}");
  struct stat info {};
  ::stat(store().c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AgentGateway, BusyPortOrBadStoreLeavesTheFileUntouched) {
  auto first = start(runtime_, store());
  ASSERT_TRUE(first.has_value());
  const std::string busy = "{\"port\": " + std::to_string(first->port()) +
                           ", \"links\": {\"api\": {\"token\": \"t\", \"identity\": [\"u\", \"o\"]}}}";
  for (const std::string& text : {busy, std::string(R"({"port":70000,"links":{}})"), std::string()}) {
    write_store(text);
    EXPECT_FALSE(start(runtime_, store()).has_value()) << text;
    EXPECT_EQ(*common::files::read_file(store()), text);
  }
}

TEST_F(AgentGateway, HeartbeatFreshnessAndAuthorization) {
  Timings timings = fast();
  timings.heartbeat_lifetime = 1s;
  Server server = start_linked(timings);
  EXPECT_EQ(server.identity().error(), "请打开 Ostrelin 并登录后重试");
  EXPECT_FALSE(server.authorized(kAliceToken));

  server.heartbeat(kBob);
  EXPECT_FALSE(server.authorized(kAliceToken));  // Alice's link while Bob is signed in
  server.heartbeat(kAlice);
  EXPECT_TRUE(server.authorized(kAliceToken));
  EXPECT_FALSE(server.authorized(""));
  EXPECT_FALSE(server.authorized(std::string(kAliceToken).substr(1) + "b"));
  EXPECT_FALSE(server.authorized(std::string(kAliceToken).substr(1)));
  EXPECT_EQ(text(server.status()),
            R"({"clients":[{"active":true,"name":"api"},{"active":true,"name":"other"}],"ready":true})");

  ::test_support::wait_until([&] { return !server.identity(); }, 5s, 20ms);
  EXPECT_FALSE(server.identity().has_value());
  EXPECT_FALSE(server.authorized(kAliceToken));
  EXPECT_EQ(text(server.status()),
            R"({"clients":[{"active":false,"name":"api"},{"active":false,"name":"other"}],"ready":false})");
}

TEST_F(AgentGateway, AnsweredCall) {
  Server server = start_linked(fast());
  server.heartbeat(kAlice);
  auto epoch_ms = [] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
  };
  const auto before = epoch_ms();
  auto call = call_async(server, kAliceToken, Json{{"search", "x"}});
  auto request = next(server);
  const auto after = epoch_ms();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->tool, "list_accounts");
  EXPECT_EQ(request->request_id.size(), 36u);
  // Ten seconds after the call was queued, which happened between the two readings.
  EXPECT_GE(request->deadline_at, before + 10'000);
  EXPECT_LE(request->deadline_at, after + 10'000);
  auto json = request->to_json().dump();
  EXPECT_TRUE(json.starts_with(R"({"requestId":")"));
  EXPECT_TRUE(json.ends_with(
      R"(","tool":"list_accounts","arguments":{"search":"x"},"identity":{"userId":"u-alice","organizationId":"org-1"},"deadlineAt":)" +
      std::to_string(request->deadline_at) + "}"));
  EXPECT_TRUE(server.request_active(request->request_id));

  server.complete(request->request_id, Json{{"state", "finished"}, {"output", 1}});
  EXPECT_EQ(text(call.get()), R"({"output":1,"state":"finished"})");
  EXPECT_FALSE(server.request_active(request->request_id));
  server.complete(request->request_id, Json{{"state", "finished"}});  // ignored
  EXPECT_FALSE(next(server).has_value());
}

TEST_F(AgentGateway, PollsThatFoundNothingDoNotBlockLaterRequests) {
  Server server = start_linked(fast());
  server.heartbeat(kAlice);
  EXPECT_FALSE(next(server).has_value());
  EXPECT_FALSE(next(server).has_value());
  auto call = call_async(server);
  auto request = next(server);
  ASSERT_TRUE(request.has_value());
  server.complete(request->request_id, Json{{"state", "finished"}});
  EXPECT_EQ(text(call.get()), R"({"state":"finished"})");
}

// Order and outcome only: no bound on how long anything took.
TEST_F(AgentGateway, APollerThatIsGoneLeavesTheRequestToTheNextPoll) {
  Timings patient = fast();
  patient.poll_wait = 60s;  // a poll that is wanted waits for the request
  Server server = start_linked(patient);
  server.heartbeat(kAlice);
  auto call = call_async(server);
  // Gone before it polled, and gone while it waited for the request.
  for (int wanted_for : {0, 1}) {
    int asked = 0;
    auto taken = run(runtime_, server.next_request(nullptr, [&] { return asked++ < wanted_for; }));
    EXPECT_FALSE(taken.has_value()) << wanted_for;
  }
  auto request = next(server);
  ASSERT_TRUE(request.has_value());
  EXPECT_TRUE(server.request_active(request->request_id));
  server.complete(request->request_id, Json{{"state", "finished"}, {"output", 1}});
  EXPECT_EQ(text(call.get()), R"({"output":1,"state":"finished"})");
}

// Polls wait up to a minute here: one that answers within seconds gave way.
TEST_F(AgentGateway, ANewerPollOfAPageSupersedesItsOlderOne) {
  Timings patient = fast();
  patient.poll_wait = 60s;
  Server server = start_linked(patient);
  server.heartbeat(kAlice);
  const auto page = std::make_shared<int>(1);
  const auto other_page = std::make_shared<int>(2);
  auto answered = [&](std::future<std::optional<ToolRequest>>& poll, std::future<Json>& call, int output) {
    ASSERT_EQ(poll.wait_for(10s), std::future_status::ready);
    auto request = poll.get();
    ASSERT_TRUE(request.has_value());
    server.complete(request->request_id, Json{{"state", "finished"}, {"output", output}});
    EXPECT_EQ(text(call.get()), R"({"output":)" + std::to_string(output) + R"(,"state":"finished"})");
  };

  // The older poll of the page answers none at once and takes nothing; the newer takes the call.
  auto older = waiting_poll(server, page);
  auto newer = asio::co_spawn(runtime_.io(), server.next_request(page), asio::use_future);
  ASSERT_EQ(older.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(older.get().has_value());
  auto call = call_async(server);
  answered(newer, call, 1);

  // A poll of another page waits its turn and leaves the first page's poll be.
  auto first = waiting_poll(server, page);
  auto second = poll_of(server, other_page);
  auto next_call = call_async(server);
  answered(first, next_call, 2);
  // Once it waits for a call, the other page's next poll ends it and takes the next call.
  ASSERT_TRUE(::test_support::wait_until([&] { return second.waits->load(); }, 10s));
  auto third = asio::co_spawn(runtime_.io(), server.next_request(other_page), asio::use_future);
  ASSERT_EQ(second.answer.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(second.answer.get().has_value());
  auto last_call = call_async(server);
  answered(third, last_call, 3);
}

TEST_F(AgentGateway, SecondCallWaitsForTheLockAndGoesOnWhenItIsFreed) {
  Timings patient = fast();
  patient.call_lock_wait = 60s;
  Server server = start_linked(patient);
  server.heartbeat(kAlice);
  auto first = call_async(server);
  auto request = next(server);
  ASSERT_TRUE(request.has_value());
  auto second = call_async(server);  // waits for the lock the first call holds
  server.complete(request->request_id, Json{{"state", "finished"}, {"output", 1}});
  EXPECT_EQ(text(first.get()), R"({"output":1,"state":"finished"})");
  auto queued = next(server);  // the second call, queued once the lock was free
  ASSERT_TRUE(queued.has_value());
  server.complete(queued->request_id, Json{{"state", "finished"}, {"output", 2}});
  EXPECT_EQ(text(second.get()), R"({"output":2,"state":"finished"})");
}

TEST_F(AgentGateway, SecondCallGivesUpAfterTheLockWait) {
  Server server = start_linked(fast());
  server.heartbeat(kAlice);
  auto first = call_async(server);
  auto request = next(server);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(text(call_async(server).get()), kBusy);
  EXPECT_TRUE(server.request_active(request->request_id));  // the first call is untouched
  server.complete(request->request_id, Json{{"state", "finished"}});
  EXPECT_EQ(text(first.get()), R"({"state":"finished"})");
  // The lock is free again after a waiter gave up.
  auto third = call_async(server);
  auto again = next(server);
  ASSERT_TRUE(again.has_value());
  server.complete(again->request_id, Json{{"state", "finished"}});
  EXPECT_EQ(text(third.get()), R"({"state":"finished"})");
}

TEST_F(AgentGateway, UnpolledCallsFillTheQueue) {
  Server server = start_linked(fast(50ms));
  server.heartbeat(kAlice);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(text(call_async(server).get()), kUnknown) << i;
  // Refused at once: a call that waited for its reply would end unknown.
  EXPECT_EQ(text(call_async(server).get()), kQueueFull);
  EXPECT_FALSE(next(server).has_value());  // the 16 stale requests are discarded
}

TEST_F(AgentGateway, IdentityChangeEndsTheWaitingCall) {
  Server server = start_linked(fast(60s));
  server.heartbeat(kAlice);
  auto call = call_async(server);
  auto request = next(server);
  ASSERT_TRUE(request.has_value());
  server.heartbeat(kAlice);  // the same identity only refreshes
  EXPECT_TRUE(server.request_active(request->request_id));
  server.heartbeat(kBob);
  ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(text(call.get()), kUnknown);
  EXPECT_FALSE(server.request_active(request->request_id));
}

// A request that goes inactive while it waits in the queue never reached the
// front end, so its tool never ran: the call is refused as such, not told that
// its outcome is unknown. One handed to the front end stays unknown.
TEST_F(AgentGateway, ACallDroppedBeforeAnyPollTookItIsToldItDidNotRun) {
  const std::string signed_out =
      R"({"errorCode":"desktop_unavailable","message":"请打开 Ostrelin 并登录后重试","state":"failed"})";
  struct Case {
    const char* name;
    std::function<void(Server&)> drop;
    // Whether the call is let go by the next poll (which finds its request
    // inactive) rather than at once.
    bool by_the_poll;
    std::string told;
  };
  const Case cases[] = {
      {"the desktop's heartbeat lapsed",
       [](Server& server) {
         ASSERT_TRUE(::test_support::wait_until([&] { return !server.identity().has_value(); }, 10s));
       },
       true, signed_out},
      {"another identity signed in", [](Server& server) { server.heartbeat(kBob); }, false, kRevoked},
      {"the desktop signed out", [](Server& server) { server.heartbeat(std::nullopt); }, false, signed_out},
      {"its connection revoked",
       [this](Server& server) { ASSERT_TRUE(run(runtime_, server.revoke("api")).has_value()); }, false, kRevoked},
  };
  // A poll whose page is there only when it first asks: it ends, handing
  // nothing on, once a request is queued (it waits a minute for one), and
  // lets go a call whose request it finds inactive.
  const auto glance = [this](const Server& server) {
    auto asked = std::make_shared<int>(0);
    return run(runtime_, server.next_request(nullptr, [asked] { return (*asked)++ == 0; }));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Timings timings = fast(60s);
    timings.heartbeat_lifetime = 3s;
    timings.poll_wait = 60s;
    Server server = start_linked(timings);
    server.heartbeat(kAlice);
    auto call = call_async(server);
    EXPECT_FALSE(glance(server).has_value());  // the call is queued
    c.drop(server);
    // Refused before it was queued it would have been told by now.
    if (c.by_the_poll) {
      ASSERT_EQ(call.wait_for(0ms), std::future_status::timeout);
    }
    EXPECT_FALSE(glance(server).has_value());  // nothing of it is handed to the front end
    ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(text(call.get()), c.told);
  }
}

TEST_F(AgentGateway, UnauthorizedCallIsRefused) {
  Server server = start_linked(fast());
  server.heartbeat(kAlice);
  EXPECT_EQ(text(call_async(server, "").get()), kRevoked);
  EXPECT_EQ(text(call_async(server, "not-a-token").get()), kRevoked);
}

}  // namespace
}  // namespace desktop_mcp
