// Connecting and revoking agent clients: tokens kept or replaced, the store,
// the waiting calls of revoked tokens, and the Codex entry.
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "common/io/files.hpp"
#include "desktop-mcp/tests/agent_gateway_fixture.hpp"

namespace desktop_mcp {
namespace {

namespace fs = std::filesystem;
using namespace test_support;
using namespace std::chrono_literals;

// The message that both connect and revoke return for any client name they do not accept; the
// first test expects it for each rejected name.
constexpr const char* kUnsupported = "不支持的客户端";

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  // Saves the variable's current value, or that it was unset, before changing it. Setting one name
  // twice saves two entries, and the first of them holds the value from before the test.
  void set(const char* name, const std::optional<std::string>& value) {
    if (const char* old = ::getenv(name)) {
      saved_.emplace_back(name, std::string(old));
    } else {
      saved_.emplace_back(name, std::nullopt);
    }
    // An empty optional removes the variable rather than setting it to an empty string.
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    // Restores in reverse order. When a name was set more than once, its value from before the
    // first set is written last, so that value is the one that stays.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  // Each entry pairs a name with its earlier value; nullopt means the variable did not exist.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class Connections : public ::testing::Test {
 protected:
  // HOME points into the temporary folder, so the default Codex configuration lands under it.
  // CODEX_HOME is cleared so that default is used until a test sets it. A failed start stops the
  // test before server_ is set.
  void SetUp() override {
    environment_.set("HOME", (folder_.path() / "home").string());
    environment_.set("CODEX_HOME", std::nullopt);
    auto started = start(runtime_, store());
    ASSERT_TRUE(started.has_value()) << started.error();
    server_.emplace(*started);
  }

  // The file the server was started with; stored() reads its links back to check what was saved.
  fs::path store() const { return folder_.path() / "data" / "mcp-connections.json"; }
  fs::path codex_file() const { return folder_.path() / "home" / ".codex" / "config.toml"; }
  // Valid only after SetUp has set server_.
  std::string port() const { return std::to_string(server_->port()); }

  // run drives the coroutine on runtime_ and returns its result to the test thread; revoke below
  // works the same way.
  std::expected<Json, std::string> connect(const std::string& client) {
    return run(runtime_, server_->connect(client));
  }
  std::expected<void, std::string> revoke(const std::string& client) { return run(runtime_, server_->revoke(client)); }
  // The stored links, as the store file holds them.
  Config stored() const { return *parse_config(*common::files::read_file(store())); }

  // Expects headers.Authorization to start with "Bearer " and returns the rest, the bare token.
  static std::string token_of(const Json& data) {
    return data.at("headers").at("Authorization").get<std::string>().substr(std::string("Bearer ").size());
  }

  // Members are destroyed in reverse order: the server goes first, then the runtime. The
  // environment is restored next, and the temporary folder is removed last.
  test::TempFolder folder_;
  ScopedEnvironment environment_;
  common::Runtime runtime_{2, 2};
  std::optional<Server> server_;
};

// Names must match exactly: a different case, a trailing space, an empty name or an unlisted name
// all fail. Alice signs in first, so the sign-in error cannot hide the unsupported-client error.
TEST_F(Connections, OnlyTheFourClientNames) {
  server_->heartbeat(kAlice);
  for (const char* client : {"Codex", "claude ", "", "mcp"}) {
    auto connected = connect(client);
    ASSERT_FALSE(connected.has_value()) << client;
    EXPECT_EQ(connected.error(), kUnsupported);
    auto revoked = revoke(client);
    ASSERT_FALSE(revoked.has_value()) << client;
    EXPECT_EQ(revoked.error(), kUnsupported);
  }
}

// Connecting needs a signed-in identity. Each client gets its own token, and the token is replaced
// only when a different identity connects that same client again.
TEST_F(Connections, TokensFollowTheSignedInIdentity) {
  auto signed_out = connect("api");
  ASSERT_FALSE(signed_out.has_value());
  EXPECT_EQ(signed_out.error(), "请打开 Ostrelin 并登录后重试");

  server_->heartbeat(kAlice);
  auto first = connect("api");
  ASSERT_TRUE(first.has_value()) << first.error();
  const std::string token = token_of(*first);
  // The "api" reply is a base URL ending in /api/v1 plus a bearer header on the server's loopback
  // port. The whole dump is compared, so key order counts.
  EXPECT_EQ(first->dump(), R"({"baseUrl":"http://127.0.0.1:)" + port() +
                               R"(/api/v1","headers":{"Authorization":"Bearer )" + token + R"("}})");
  // 64 characters from 0-9a-f: lowercase hexadecimal only.
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(connect("api")->dump(), first->dump());  // the same user keeps the token
  EXPECT_TRUE(server_->authorized(token));

  auto other = connect("other");
  ASSERT_TRUE(other.has_value());
  const Json& entry = other->at("mcpServers").at("ostrelin");
  // The "other" client gets a server entry named "ostrelin" with type http and the /mcp path,
  // instead of a base URL.
  EXPECT_EQ(other->dump(), R"({"mcpServers":{"ostrelin":{"headers":{"Authorization":"Bearer )" + token_of(entry) +
                               R"("},"type":"http","url":"http://127.0.0.1:)" + port() + R"(/mcp"}}})");
  EXPECT_NE(token_of(entry), token);

  server_->heartbeat(kBob);
  auto bobs = connect("api");
  ASSERT_TRUE(bobs.has_value());
  EXPECT_NE(token_of(*bobs), token);
  // Only "api" was connected again after Bob signed in. Its stored token and identity changed,
  // while "other" still belongs to Alice.
  Config config = stored();
  EXPECT_EQ(config.links.at("api").token, token_of(*bobs));
  EXPECT_EQ(config.links.at("api").identity, kBob);
  EXPECT_EQ(config.links.at("other").identity, kAlice);
}

// Revoking needs no signed-in identity. A second revoke with nothing stored still succeeds.
TEST_F(Connections, RevokeWorksSignedOut) {
  server_->heartbeat(kAlice);
  ASSERT_TRUE(connect("api").has_value());
  server_->heartbeat(std::nullopt);
  ASSERT_TRUE(revoke("api").has_value());
  EXPECT_TRUE(stored().links.empty());
  ASSERT_TRUE(revoke("api").has_value());  // nothing left to revoke
}

// The tool call runs as a future so the test thread can watch it. Once next_request has handed out
// its request, the call waits for a result that never comes. Revoking the client must then end the
// call with unknown_result, retire the request and invalidate the token.
TEST_F(Connections, RevokeReleasesTheWaitingCall) {
  server_->heartbeat(kAlice);
  auto connected = connect("other");
  ASSERT_TRUE(connected.has_value());
  const std::string token = token_of(connected->at("mcpServers").at("ostrelin"));
  auto call = asio::co_spawn(runtime_.io(), server_->call(token, "list_accounts", Json::object()), asio::use_future);
  auto request = run(runtime_, server_->next_request());
  ASSERT_TRUE(request.has_value());
  // The call is still blocked before the revoke.
  EXPECT_EQ(call.wait_for(50ms), std::future_status::timeout);

  ASSERT_TRUE(revoke("other").has_value());
  ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(call.get().at("errorCode"), "unknown_result");
  EXPECT_FALSE(server_->request_active(request->request_id));
  EXPECT_FALSE(server_->authorized(token));
}

// A Codex connect answers only {"connected":true}; the token goes into the Codex file, so the test
// reads it from the store.
TEST_F(Connections, CodexEntryIsWrittenOwnerOnlyAndRemoved) {
  server_->heartbeat(kAlice);
  auto connected = connect("codex");
  ASSERT_TRUE(connected.has_value()) << connected.error();
  EXPECT_EQ(connected->dump(), R"({"connected":true})");
  const std::string token = stored().links.at("codex").token;
  EXPECT_EQ(*common::files::read_file(codex_file()),
            "[mcp_servers]\n\n[mcp_servers.ostrelin]\nurl = \"http://127.0.0.1:" + port() +
                "/mcp\"\ntool_timeout_sec = 200\n\n[mcp_servers.ostrelin.http_headers]\nAuthorization = \"Bearer " +
                token + "\"\n");
  struct stat info {};
  ASSERT_EQ(::stat(codex_file().c_str(), &info), 0);
  // Only the owner's read and write bits may be set.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ASSERT_TRUE(revoke("codex").has_value());
  // Revoking removes the ostrelin table and its header subtable, but leaves an empty [mcp_servers]
  // table.
  EXPECT_EQ(*common::files::read_file(codex_file()), "[mcp_servers]\n\n");
}

// A configuration kept elsewhere (a dotfiles folder) and linked into place is
// edited where it lives: the links stay links, the file the chain ends in gets
// the entry, owner-only. A relative link counts from the folder it really lies
// in, also when that folder is reached through a link of its own.
TEST_F(Connections, CodexFileBehindALinkIsEditedWhereItLives) {
  server_->heartbeat(kAlice);
  const fs::path home = folder_.path() / "home";
  const fs::path dotfiles = folder_.path() / "dotfiles";
  // real_file is where the chain of links ends. link builds the links after that file exists.
  struct Layout {
    const char* name;
    fs::path real_file;
    std::function<void()> link;
  };
  const std::vector<Layout> layouts = {
      {"a chain of relative links", dotfiles / "codex.toml",
       [&] {
         fs::create_directories(codex_file().parent_path());
         // config.toml -> ../dotfiles-link is resolved from .codex and reaches home/dotfiles-link.
         // That link, resolved from home, reaches dotfiles/codex.toml.
         fs::create_symlink("../dotfiles/codex.toml", home / "dotfiles-link");
         fs::create_symlink("../dotfiles-link", codex_file());
       }},
      {"a relative link in a linked folder", dotfiles / "shared" / "config.toml",
       [&] {
         fs::create_directories(dotfiles / "codex-dir");
         fs::create_symlink(dotfiles / "codex-dir", codex_file().parent_path());
         fs::create_symlink("../shared/config.toml", dotfiles / "codex-dir" / "config.toml");
       }},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // Both trees are wiped each round so links from the previous layout cannot change how this one
    // resolves.
    fs::remove_all(home);
    fs::remove_all(dotfiles);
    fs::create_directories(home);
    fs::create_directories(layout.real_file.parent_path());
    // This existing content must still begin the file after the entry is added.
    std::ofstream(layout.real_file) << "model = \"o3\"\n";
    layout.link();

    ASSERT_TRUE(connect("codex").has_value());
    EXPECT_TRUE(fs::is_symlink(codex_file()));
    const std::string text = *common::files::read_file(layout.real_file);
    EXPECT_TRUE(text.starts_with("model = \"o3\"\n")) << text;
    EXPECT_NE(text.find("[mcp_servers.ostrelin]"), std::string::npos) << text;
    EXPECT_EQ(*common::files::read_file(codex_file()), text);
    EXPECT_FALSE(fs::exists(home / "shared"));
    struct stat info {};
    ASSERT_EQ(::stat(layout.real_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_TRUE(revoke("codex").has_value());
    EXPECT_TRUE(fs::is_symlink(codex_file()));
    EXPECT_EQ(common::files::read_file(layout.real_file)->find("[mcp_servers.ostrelin]"), std::string::npos);
  }
}

// When mcp_servers is not a table, connect fails and no link is stored. Revoke still succeeds but
// leaves the file untouched. The Codex location is looked up again on the next connect, so setting
// CODEX_HOME moves it to that folder's config.toml.
TEST_F(Connections, CodexFileOfTheWrongShape) {
  server_->heartbeat(kAlice);
  const std::string text = "mcp_servers = \"not a table\"\n";
  fs::create_directories(codex_file().parent_path());
  std::ofstream(codex_file()) << text;
  auto connected = connect("codex");
  ASSERT_FALSE(connected.has_value());
  EXPECT_EQ(connected.error(), "Codex mcp_servers 配置格式无效");
  EXPECT_FALSE(stored().links.contains("codex"));
  EXPECT_TRUE(revoke("codex").has_value());  // the uninstall failure does not matter
  EXPECT_EQ(*common::files::read_file(codex_file()), text);

  environment_.set("CODEX_HOME", (folder_.path() / "codex-home").string());
  ASSERT_TRUE(connect("codex").has_value());
  EXPECT_TRUE(fs::exists(folder_.path() / "codex-home" / "config.toml"));
}

// After "api" is saved, the store's folder is replaced so that no later save can succeed.
TEST_F(Connections, StoreThatCannotBeWritten) {
  server_->heartbeat(kAlice);
  ASSERT_TRUE(connect("api").has_value());
  // The store's folder becomes a file: nothing can be saved there any more.
  fs::remove_all(store().parent_path());
  // A regular file now sits where the store's folder was.
  std::ofstream(store().parent_path()) << "x";

  auto connected = connect("other");
  ASSERT_FALSE(connected.has_value());
  EXPECT_EQ(connected.error(), "无法保存 MCP 连接配置");
  auto revoked = revoke("api");
  ASSERT_FALSE(revoked.has_value());
  EXPECT_EQ(revoked.error(), "无法保存撤销状态");
  // The failed connect added nothing: "other" is not listed. The failed revoke left "api" active.
  EXPECT_EQ(server_->status().dump(), R"({"clients":[{"active":true,"name":"api"}],"ready":true})");
}

}  // namespace
}  // namespace desktop_mcp
