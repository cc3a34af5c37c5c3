// Finding the claude program and running it: the argument vectors, the null
// standard streams, the exit status and the time limits.
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "desktop-mcp/install/claude.hpp"
#include "desktop-mcp/tests/agent_gateway_fixture.hpp"
#include "tests/support/test_folder.hpp"

namespace desktop_mcp::install {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Vectors = std::vector<std::vector<std::string>>;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* kUrl = "http://127.0.0.1:4100/mcp";
const std::vector<std::string> kRemove{"mcp", "remove", "ostrelin", "--scope", "user"};
// The token never appears in an argument vector: the entry comes on standard input.
const std::vector<std::string> kAdd{"mcp", "add-json", "--scope", "user", "ostrelin", "-"};
const std::string kEntry =
    std::string(R"({"type":"http","url":")") + kUrl + R"(","headers":{"Authorization":"Bearer )" + kToken + R"("}})";

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_program(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_all) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  fs::permissions(path, perms);
}

class Claude : public ::testing::Test {
 protected:
  // A claude that logs its arguments (tab-separated, one run a line), where
  // its output and error streams lead and what it reads on standard input
  // (one run a line), then runs `body`.
  fs::path stub(const std::string& body, fs::perms perms = fs::perms::owner_all) {
    auto program = folder_.path() / "bin" / "claude";
    write_program(program,
                  "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\t' \"$a\"; done; echo; } >> " +
                      (folder_.path() / "runs").string() +
                      "\nstreams=$(readlink /proc/$$/fd/1 /proc/$$/fd/2)\necho \"$streams\" >> " +
                      (folder_.path() / "streams").string() + "\n{ cat; echo; } >> " +
                      (folder_.path() / "input").string() + "\n" + body + "\n",
                  perms);
    return program;
  }

  Vectors runs() const {
    Vectors out;
    std::istringstream lines(read_text(folder_.path() / "runs"));
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> args;
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, '\t');) args.push_back(field);
      out.push_back(std::move(args));
    }
    return out;
  }

  test::TempFolder folder_;
  common::Runtime runtime_{2, 2};
};

TEST_F(Claude, RegistrationOutcomes) {
  const ClaudeLimits patient;
  struct Case {
    const char* name;
    std::string body;
    ClaudeLimits limits;
    std::optional<std::string> error;
    bool removal_hangs = false;
  };
  const Case cases[] = {
      {"success", "exit 0", patient, std::nullopt},
      {"earlier removal fails", "[ \"$2\" = remove ] && exit 1; exit 0", patient, std::nullopt},
      {"non-zero exit", "exit 3", patient, "Claude Code 未能保存 MCP 配置，请检查安装版本和用户配置权限后重试"},
      {"killed by a signal", "kill -9 $$", patient,
       "Claude Code 未能保存 MCP 配置，请检查安装版本和用户配置权限后重试"},
      // The removal marks that it reached its hang, then sleeps far past its
      // limit. The limit leaves the stub time for its logs on a busy
      // machine: they took over 300 ms on two loaded cores.
      {"earlier removal hangs",
       "[ \"$2\" = remove ] && { echo hanging > " + (folder_.path() / "hanging").string() +
           "; exec sleep 30; }; exit 0",
       ClaudeLimits{5s, 15s, 15s}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    for (const char* log : {"runs", "streams", "input", "hanging"}) fs::remove(folder_.path() / log);
    auto program = stub(c.body);
    const auto began = std::chrono::steady_clock::now();
    auto result = test_support::run(runtime_, claude_at(program, kToken, kUrl, c.limits));
    // A hanging removal is ended at its limit, not left to end its 30 s
    // sleep on its own (after which the registration would go on as well).
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s) << c.name << ": a run was not ended at its limit";
    if (c.removal_hangs) {
      EXPECT_EQ(read_text(folder_.path() / "hanging"), "hanging\n")
          << c.name << ": the removal was ended before it began to hang";
    }
    if (c.error) {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error();
    }
    EXPECT_EQ(runs(), (Vectors{kRemove, kAdd})) << c.name;
    // Output and error of both runs; the removal reads nothing, the
    // registration its entry.
    EXPECT_EQ(read_text(folder_.path() / "streams"), "/dev/null\n/dev/null\n/dev/null\n/dev/null\n") << c.name;
    EXPECT_EQ(read_text(folder_.path() / "input"), "\n" + kEntry + "\n") << c.name;
  }
}

TEST_F(Claude, HangingRegistrationIsKilled) {
  auto program =
      stub("[ \"$2\" = add-json ] && { echo $$ > " + (folder_.path() / "pid").string() + "; exec sleep 30; }");
  // Time enough for the stub to reach its hang on a busy machine: its first
  // lines (the logs above) took over 300 ms on two loaded cores.
  auto result = test_support::run(runtime_, claude_at(program, kToken, kUrl, ClaudeLimits{5s, 3s, 5s}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Claude Code 配置超时，请重试");
  const std::string written = read_text(folder_.path() / "pid");
  ASSERT_FALSE(written.empty()) << "the registration was ended before it began to hang";
  const pid_t pid = std::stoi(written);
  EXPECT_EQ(::kill(pid, 0), -1);  // killed and collected
}

TEST_F(Claude, ProgramThatCannotRun) {
  auto program = stub("exit 0", fs::perms::owner_read | fs::perms::owner_write);
  auto result = test_support::run(runtime_, claude_at(program, kToken, kUrl));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "无法运行 Claude Code，请检查安装");
}

TEST_F(Claude, RemovalRunsOnce) {
  auto program = stub("exit 1");
  test_support::run(runtime_, remove_claude_at(program));
  EXPECT_EQ(runs(), (Vectors{kRemove}));
}

// The search, from a working folder that holds a "claude" of its own.
TEST_F(Claude, SearchNeverRunsFromTheWorkingFolder) {
  const fs::path root = folder_.path();
  const fs::path previous = fs::current_path();
  fs::current_path(root);
  write_program(root / "claude", "#!/bin/sh\n");
  write_program(root / "bin" / "claude", "#!/bin/sh\n");
  write_program(root / "relhome" / ".local" / "bin" / "claude", "#!/bin/sh\n");
  write_program(root / "found" / "claude", "#!/bin/sh\n");
  fs::create_directories(root / "dir" / "claude");  // a folder named claude
  write_program(root / "home" / "elsewhere" / "claude", "#!/bin/sh\n");
  fs::create_directories(root / "home" / ".local" / "bin");
  fs::create_symlink(root / "home" / "elsewhere" / "claude", root / "home" / ".local" / "bin" / "claude");
  fs::create_directories(root / "emptyhome");
  const std::string home = (root / "home").string();
  const std::string empty_home = (root / "emptyhome").string();
  const bool fixed_folders_have_it = fs::exists("/opt/homebrew/bin/claude") || fs::exists("/usr/local/bin/claude");

  struct Case {
    const char* name;
    SearchEnvironment environment;
    std::optional<fs::path> found;  // none: not found
  };
  const Case cases[] = {
      {"first absolute PATH folder that has it",
       {":bin:.:" + (root / "dir").string() + ":" + (root / "found").string(), empty_home},
       root / "found" / "claude"},
      {"symbolic link under HOME", {std::nullopt, home}, root / "home" / ".local" / "bin" / "claude"},
      {"PATH before HOME", {(root / "found").string(), home}, root / "found" / "claude"},
      {"only empty and relative places", {"::bin", std::string("relhome")}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = claude_executable(c.environment);
    if (c.found) {
      ASSERT_TRUE(found.has_value()) << c.name;
      EXPECT_EQ(*found, *c.found) << c.name;
    } else if (!fixed_folders_have_it) {
      ASSERT_FALSE(found.has_value()) << c.name;
      EXPECT_EQ(found.error(), "未找到 Claude Code，请先安装 Claude Code 后重试（不是 Claude Desktop）") << c.name;
    }
  }
  auto no_home = claude_executable(SearchEnvironment{(root / "found").string(), std::nullopt});
  ASSERT_FALSE(no_home.has_value());
  EXPECT_EQ(no_home.error(), "无法确定用户配置目录");
  fs::current_path(previous);
}

}  // namespace
}  // namespace desktop_mcp::install
