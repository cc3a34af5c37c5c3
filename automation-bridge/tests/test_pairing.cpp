/*
 * Tests how the bridge pairs with an extension. It checks the discovery file that start and
 * prepare write: its compact port content, its owner-only mode, links replaced rather than
 * followed, and the folder fixed at start. It checks the one-time nonces from prepare, and the
 * hello that a single "paired" line answers. It also checks bad first lines, which are closed
 * without a reply and reported on standard error. Most tests use the BridgeTest fixture's bridge,
 * runtime and folder. RefusalsTest starts a second bridge with its own discovery path and report
 * interval, then reads the captured standard error back line by line to check how repeated
 * refusals are summed.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <filesystem>

#include "automation-bridge/lib/discovery.hpp"
#include "automation-bridge/tests/bridge_fixture.hpp"
#include "automation-bridge/tests/stderr_capture.hpp"
#include "common/async/refusal_report.hpp"
#include "common/io/files.hpp"
#include "tests/support/scoped_env.hpp"

namespace test {
namespace {

namespace fs = std::filesystem;
using automation_bridge::extension_origin;

// An unreadable file reads as "<unreadable>", so comparisons fail rather than throw.
std::string read(const fs::path& path) { return common::files::read_file(path).value_or("<unreadable>"); }

// lstat, not stat, so a symlink at the path would fail the regular-file check.
TEST_F(BridgeTest, DiscoveryFileIsTheCompactPortObjectForTheOwnerOnly) {
  const auto path = bridge->discovery_path();
  EXPECT_EQ(read(path), "{\"port\":" + std::to_string(bridge->port()) + "}");
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // Only the permission bits: read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// prepare writes the deleted file again; each nonce is 36 characters long and differs from the one
// before.
TEST_F(BridgeTest, PrepareRestoresADeletedDiscoveryFileAndIssuesOneTimeNonces) {
  fs::remove(bridge->discovery_path());
  const std::string first = prepare("s1");
  const std::string second = prepare("s1");
  EXPECT_EQ(read(bridge->discovery_path()), "{\"port\":" + std::to_string(bridge->port()) + "}");
  EXPECT_EQ(first.size(), 36u);
  EXPECT_NE(first, second);
}

// With the folder gone, the error carries the system's own text for the missing directory.
TEST_F(BridgeTest, PrepareFailsWithTheSystemTextWhenTheFolderIsGone) {
  fs::remove_all(folder.path());
  auto nonce = run(runtime, bridge->prepare("s1"));
  ASSERT_FALSE(nonce);
  EXPECT_EQ(nonce.error(), "cannot prepare automation bridge discovery: No such file or directory");
}

// An existing link at the discovery path is replaced, not written through, so its target keeps
// "keep". A second start over a regular file succeeds, and a missing parent folder fails with
// no_such_file_or_directory.
TEST(BridgeStart, ReplacesAnEarlierFileOrLinkWithoutWritingThroughIt) {
  common::Runtime runtime(1, 1);
  TempFolder folder;
  const auto path = folder.path() / automation_bridge::kDiscoveryFileName;
  const auto victim = folder.path() / "victim";
  // The target the link points to, with known content to compare afterwards.
  ASSERT_TRUE(common::files::replace_atomically(victim, "keep", common::files::Access::shared));

  fs::create_symlink(victim, path);
  auto linked = run(runtime, Bridge::start_with_config(runtime, path));
  ASSERT_TRUE(linked);
  EXPECT_EQ(read(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(read(path), automation_bridge::discovery_content(linked->port()));

  // Starting again over the file the first start left writes the new port.
  auto again = run(runtime, Bridge::start_with_config(runtime, path));
  ASSERT_TRUE(again);
  EXPECT_EQ(read(path), automation_bridge::discovery_content(again->port()));

  auto missing = run(
      runtime, Bridge::start_with_config(runtime, folder.path() / "absent" / automation_bridge::kDiscoveryFileName));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

// The discovery file goes into the folder as it was checked at the start,
// also when another folder stands at its name later.
TEST(BridgeStart, WritesTheDiscoveryFileIntoTheFolderAsChecked) {
  common::Runtime runtime(1, 1);
  TempFolder folder;
  const auto temp = folder.path() / "tmp";
  const auto checked = folder.path() / "checked";
  fs::create_directory(temp);
  ::chmod(temp.c_str(), 0700);
  // Bridge::start takes its discovery folder from TMPDIR while this is in scope.
  ScopedEnv tmpdir("TMPDIR", temp.string());
  auto bridge = run(runtime, Bridge::start(runtime));
  ASSERT_TRUE(bridge) << bridge.error();
  const std::string content = automation_bridge::discovery_content(bridge->port());
  EXPECT_EQ(read(temp / automation_bridge::kDiscoveryFileName), content);

  // Moves the checked folder away and puts a new one at its old name. prepare must write into the
  // moved folder, not into whatever now stands at the name.
  fs::rename(temp, checked);
  fs::create_directory(temp);
  ::chmod(temp.c_str(), 0700);
  // Removing the file makes prepare write it again.
  fs::remove(checked / automation_bridge::kDiscoveryFileName);
  ASSERT_TRUE(run(runtime, bridge->prepare("s1")));
  EXPECT_EQ(read(checked / automation_bridge::kDiscoveryFileName), content);
  EXPECT_FALSE(fs::exists(temp / automation_bridge::kDiscoveryFileName));
}

TEST_F(BridgeTest, HelloPairsAndIsAnsweredByteForByte) {
  // The origin is accepted with or without one trailing slash; each pairs a fresh connection.
  for (const std::string& origin : {extension_origin(), extension_origin() + "/"}) {
    SCOPED_TRACE(origin);
    LineClient client(bridge->port());
    client.send_line(hello_line(prepare("session-1"), origin));
    EXPECT_EQ(client.read_line(), "{\"kind\":\"paired\",\"mediaEnabled\":false,\"sessionId\":\"session-1\"}\n");
    EXPECT_TRUE(run(runtime, bridge->wait_paired("session-1")));
  }
}

TEST_F(BridgeTest, WaitPairedGivesUpAndForgetsEndedConnections) {
  // With no pairing for the session, wait_paired gives up and fails with this text.
  auto never = run(runtime, bridge->wait_paired("nobody"));
  ASSERT_FALSE(never);
  EXPECT_EQ(never.error(), "automation extension did not pair with this browser session");

  auto client = paired_client("s1");
  client->close();
  // The entry goes once the bridge has seen the end of the stream.
  EXPECT_TRUE(eventually([&] { return !run(runtime, bridge->wait_paired("s1")); }));
  // Once the entry is gone, execute on the session fails at once.
  auto result = run(runtime, bridge->execute("s1", "c1", Json::object(), ""));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "automation extension is not paired");
}

// Each refused first line, the diagnostic it leaves, and whether the nonce
// it presented can still pair afterwards.
TEST_F(BridgeTest, RefusedHandshakesCloseSilentlyAndReportWhy) {
  // One bad opening, the diagnostic expected on standard error, and its name for the trace.
  struct Refusal {
    const char* name;
    std::string bytes;  // sent after connecting; "\x04" alone means: send nothing, half-close
    std::string diagnostic;
  };
  // One nonce for all cases; the end of the test shows it still pairs.
  const std::string nonce = prepare("s1");
  const std::string origin = extension_origin();
  // Origins must match exactly: upper case or an added path is refused, although a single trailing
  // slash passes. An unknown nonce has its own reason, a parse error gives its byte offset, and a
  // 4,097-byte first line is over the 4,096-byte limit.
  const Refusal refusals[] = {
      {"empty stream", "\x04", "missing hello"},
      {"empty object", "{}\n", "invalid pairing"},
      {"not a hello", "{\"kind\":\"result\",\"nonce\":\"" + nonce + "\",\"origin\":\"" + origin + "\"}\n",
       "invalid pairing"},
      {"other extension", hello_line(nonce, "chrome-extension://abcdefghijklmnopabcdefghijklmnop") + "\n",
       "invalid pairing"},
      {"upper-case origin", hello_line(nonce, "CHROME-EXTENSION://" + origin.substr(19)) + "\n", "invalid pairing"},
      {"origin with a path", hello_line(nonce, origin + "/x") + "\n", "invalid pairing"},
      {"origin not a string", "{\"kind\":\"hello\",\"nonce\":\"" + nonce + "\",\"origin\":1}\n", "invalid pairing"},
      {"empty nonce", hello_line("", origin) + "\n", "invalid pairing"},
      {"unknown nonce", hello_line("00000000-0000-4000-8000-000000000000", origin) + "\n", "unknown pairing nonce"},
      {"empty line", "\n", "incomplete JSON at byte 0"},
      {"invalid UTF-8", "\"\xff\"\n", "stream did not contain valid UTF-8"},
      {"first line too long", std::string(4'097, ' ') + "\n", "line exceeds 4096 bytes"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    StderrCapture capture(folder.path() / "stderr");
    LineClient client(bridge->port());
    // The "\x04" case sends no bytes and only half-closes, so the bridge sees the stream end
    // before any hello.
    if (refusal.bytes == "\x04") {
      client.finish_sending();
    } else {
      client.send(refusal.bytes);
    }
    // Each refusal closes the connection without a reply.
    EXPECT_TRUE(client.closed_by_peer());
    // Told at once, or as the last of a burst.
    EXPECT_NE(capture.wait_for(refusal.diagnostic).find(refusal.diagnostic), std::string::npos)
        << capture.wait_for(refusal.diagnostic);
  }
  // None of the refusals used up the nonce.
  LineClient client(bridge->port());
  // Refusals leave the nonce unused, so it still pairs the session.
  client.send_line(hello_line(nonce, origin));
  EXPECT_EQ(client.read_line(), "{\"kind\":\"paired\",\"mediaEnabled\":false,\"sessionId\":\"s1\"}\n");

  // A client that says nothing is closed once the wait for its hello is over.
  auto quick = settings();
  // The wait for a hello cut to 300 ms; use_bridge replaces the fixture's bridge so the test needs
  // no long wait.
  quick.hello_wait = std::chrono::milliseconds(300);
  use_bridge(quick);
  StderrCapture capture(folder.path() / "stderr");
  // Connects and sends nothing, so only the hello wait can end the connection.
  LineClient silent(bridge->port());
  EXPECT_TRUE(silent.closed_by_peer());
  const std::string told = "timed out waiting for hello";
  EXPECT_NE(capture.wait_for(told).find(told), std::string::npos) << capture.wait_for(told);
}

// Connects, sends `bytes` and waits for the bridge to close the connection.
void refused_with(std::uint16_t port, const std::string& bytes) {
  // The bytes are sent as given; callers add the newline themselves.
  LineClient client(port);
  client.send(bytes);
  EXPECT_TRUE(client.closed_by_peer());
}

// A missing or unreadable file gives no lines.
std::vector<std::string> lines_of(const fs::path& file) {
  std::istringstream text(common::files::read_file(file).value_or(""));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// A second bridge, whose refusals are summed every `interval`, and standard
// error captured.
class RefusalsTest : public BridgeTest {
 protected:
  // A separate discovery path keeps the second bridge from replacing the fixture's file. Capture
  // starts only after the start, so only refusals are read.
  void summing_every(std::chrono::milliseconds interval) {
    auto settings = this->settings();
    settings.discovery_path = folder.path() / "flooded.json";
    settings.refusal_report_interval = interval;
    auto started = run(runtime, Bridge::start_with_settings(runtime, settings));
    ASSERT_TRUE(started) << started.error().message();
    flooded.emplace(*started);
    capture.emplace(folder.path() / "stderr");
  }
  // Everything captured so far, one entry per line.
  std::vector<std::string> told() const { return lines_of(folder.path() / "stderr"); }

  // A well-formed hello whose nonce was never issued; hello_line adds no newline, so one is
  // appended.
  const std::string unknown_nonce = hello_line("00000000-0000-4000-8000-000000000000", extension_origin()) + "\n";
  // Empty until summing_every starts it.
  std::optional<Bridge> flooded;
  std::optional<StderrCapture> capture;
};

// Different refusals in a row are each told at once, however long the
// interval over which repeats are summed.
TEST_F(RefusalsTest, EachDifferentRefusalIsToldAtOnce) {
  // Ten minutes is far longer than the test, so each line seen here can only be the first telling
  // of a reason, never a sum.
  summing_every(std::chrono::minutes(10));
  for (const std::string& bytes : {std::string("{}\n"), unknown_nonce, std::string("\n")}) {
    refused_with(flooded->port(), bytes);
  }
  for (const char* reason : {"invalid pairing", "unknown pairing nonce", "incomplete JSON at byte 0"}) {
    const std::string line = std::string("automation bridge connection: ") + reason + "\n";
    EXPECT_NE(capture->wait_for(line).find(line), std::string::npos) << capture->wait_for(line);
  }
}

// However many connections are refused, standard error gets a line for each
// reason as it first comes and then, each interval, the sum of its repeats.
// Past a handful of reasons at a time (a peer can vary a parse error's byte
// offset) the rest are summed together.
TEST_F(RefusalsTest, RepeatedRefusalsAreSummedByReason) {
  // A one-second interval, so sums of the repeats arrive within the ten-second wait below.
  summing_every(std::chrono::milliseconds(1000));
  constexpr int kRounds = 25;
  // 25 rounds of two reasons: 50 refusals, of which only the first of each is told at once.
  for (int i = 0; i < kRounds; ++i) {
    refused_with(flooded->port(), "{}\n");
    refused_with(flooded->port(), unknown_nonce);
  }
  // Leading spaces move the parse error's byte offset, giving kMaxReasons + 4 distinct reasons,
  // more than one interval holds apart.
  constexpr int kOffsets = common::net::RefusalReport::kMaxReasons + 4;
  for (int offset = 0; offset < kOffsets; ++offset) refused_with(flooded->port(), std::string(offset, ' ') + "x\n");

  // Refusals accounted for, by reason; "other" for the sums of other reasons.
  const std::string prefix = "automation bridge connection: ";
  // Sum lines add their count to their reason, or to "other" for the overflow line; any other line
  // counts once. %n is stored only when the whole literal matched, so used > 0 tells a sum line
  // from a reason line.
  const auto counts = [&] {
    std::map<std::string, int> counts;
    for (const std::string& line : told()) {
      const std::string text = line.substr(prefix.size());
      int more = 0, used = 0;
      if (std::sscanf(text.c_str(), "%d more connections refused: %n", &more, &used) == 1 && used > 0) {
        counts[text.substr(used)] += more;
      } else if (std::sscanf(text.c_str(), "%d more connections refused for other reasons%n", &more, &used) == 1 &&
                 used > 0) {
        counts["other"] += more;
      } else {
        counts[text] += 1;
      }
    }
    return counts;
  };
  // Counts for everything but the two repeated reasons, "other" included: the parse errors,
  // however they were summed.
  const auto offsets_told = [&](std::map<std::string, int> by_reason) {
    by_reason.erase("invalid pairing");
    by_reason.erase("unknown pairing nonce");
    int total = 0;
    for (const auto& [reason, count] : by_reason) total += count;
    return total;
  };
  // Waits until every refusal is accounted for: 25 of each repeated reason and all kOffsets parse
  // errors.
  EXPECT_TRUE(test_support::wait_until(
      [&] {
        auto by_reason = counts();
        return by_reason["invalid pairing"] == kRounds && by_reason["unknown pairing nonce"] == kRounds &&
               offsets_told(by_reason) == kOffsets;
      },
      std::chrono::seconds(10)));
  const auto lines = told();
  ASSERT_GE(lines.size(), 2u);
  // The first two lines are the two reasons told at once, in the order they first came.
  EXPECT_EQ(lines[0], prefix + "invalid pairing");
  EXPECT_EQ(lines[1], prefix + "unknown pairing nonce");
  // The repeats were summed, not each told.
  const auto of_repeated = std::ranges::count_if(lines, [&](const std::string& line) {
    return line.ends_with("invalid pairing") || line.ends_with("unknown pairing nonce");
  });
  EXPECT_LT(of_repeated, kRounds);
}

TEST_F(BridgeTest, ANonceCannotPairTwice) {
  // One nonce sent on two connections: the second is closed unpaired while the first pairing
  // stays.
  const std::string nonce = prepare("s1");
  LineClient first(bridge->port());
  first.send_line(hello_line(nonce, extension_origin()));
  ASSERT_TRUE(first.read_line());
  LineClient second(bridge->port());
  second.send_line(hello_line(nonce, extension_origin()));
  EXPECT_TRUE(second.closed_by_peer());
  EXPECT_TRUE(run(runtime, bridge->wait_paired("s1")));
}

}  // namespace
}  // namespace test
