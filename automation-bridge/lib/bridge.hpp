// The automation bridge: the loopback endpoint through which each automation
// extension (by way of the native host) pairs with its browser session,
// receives automation nodes and returns their results.
//
// `Bridge` is a cheap, cloneable handle; every clone shares the same tables.
// The bridge runs until the process ends: the accept loop and every
// connection task hold a handle of their own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "automation-bridge/lib/line_limits.hpp"
#include "common/io/files.hpp"

namespace common {
class Runtime;
}

namespace automation_bridge {

using Json = nlohmann::json;

// Tunables; the defaults are the product's values. Tests shorten the waits.
struct Settings {
  // Where the listener's port is published for the native host.
  std::filesystem::path discovery_path;
  // The folder `discovery_path` reaches through, held open as it was checked
  // for as long as the bridge writes there; none for a path of its own.
  std::shared_ptr<const common::files::Descriptor> discovery_folder;
  // How long `execute` waits for the extension's "result".
  std::chrono::milliseconds result_wait{35'000};
  // How long, and how many bytes, a new connection may take for its first
  // line, and how many may wait for it at once (past that, the oldest goes).
  // An unpaired peer cannot hold the bridge's memory or a task forever; a
  // hello is a nonce and an origin, some hundred bytes.
  std::chrono::milliseconds hello_wait{10'000};
  std::size_t hello_limit = 4 * 1024;
  std::size_t unpaired_limit = 64;
  // How many bytes one line of a paired connection may hold: the longest line
  // the native host writes, so a peer that has paired cannot make the program
  // hold any amount either.
  std::size_t line_limit = kMaxPairedLine;
  // How long one outbound line may take to write: a peer that reads none of
  // it for that long is ended, so it cannot hold its connection's writers.
  std::chrono::milliseconds write_wait{10'000};
  // Each reason for refusing a connection is told at once; its repeats within
  // this time are summed in one line when it has passed.
  std::chrono::milliseconds refusal_report_interval{60'000};
  // `wait_paired` checks this often, this far apart.
  int pairing_checks = 100;
  std::chrono::milliseconds pairing_interval{200};
};

struct Inner;

// How a connection ended with an error.
struct ConnectionError {
  explicit ConnectionError(std::string text, bool refused = false) : text(std::move(text)), refused(refused) {}
  std::string text;
  bool refused;  // before pairing: its handshake failed
};

class Bridge {
 public:
  // An empty handle; only the start functions give a working one.
  Bridge() = default;

  // Binds 127.0.0.1:0, publishes the port in "ostrelin-automation-bridge.json"
  // of the user's temporary folder, and starts accepting on the runtime's
  // loop (a connection of another user, or one whose user cannot be told, is
  // closed at once), where every extension connection then runs: a result read there
  // reaches its waiting `execute` without another thread being woken.
  // Recording batches are stored on the runtime's blocking pool. Errors (as
  // texts): finding the user's temporary folder, binding, reading the bound
  // address or writing the discovery file.
  static boost::asio::awaitable<std::expected<Bridge, std::string>> start(common::Runtime& runtime);
  static boost::asio::awaitable<std::expected<Bridge, std::error_code>> start_with_config(
      common::Runtime& runtime, std::filesystem::path discovery_path);
  static boost::asio::awaitable<std::expected<Bridge, std::error_code>> start_with_settings(common::Runtime& runtime,
                                                                                            Settings settings);

  // The discovery file's path: the user's temporary folder (the native host
  // finds it by the same rule) joined with its name.
  static std::expected<std::filesystem::path, std::string> default_discovery_path();

  // Runs one accepted connection: the pairing handshake, then serving until
  // the connection ends. Errors: "missing hello", "invalid pairing",
  // "unknown pairing nonce", "timed out waiting for hello", "too many
  // connections waiting to pair", or the text of a failed read, write or
  // parse; `refused` tells the handshake's failures (the connection never
  // paired). When the connection ends, the commands sent through it that
  // still wait for their result fail at once.
  boost::asio::awaitable<std::expected<void, ConnectionError>> handle(boost::asio::ip::tcp::socket socket);

  // Sends one automation node (upload assets first, in pieces) to the
  // extension paired with the session and returns its whole "result", or an
  // English failure text. A message longer than the browser passes to the
  // extension is refused before anything is sent. The exchange runs on the
  // bridge's loop; the caller resumes on its own executor.
  boost::asio::awaitable<std::expected<Json, std::string>> execute(std::string session_id, std::string command_id,
                                                                   Json node, std::string deadline);

  // Rewrites the discovery file and files a new one-time pairing nonce for
  // the session; returns the nonce.
  boost::asio::awaitable<std::expected<std::string, std::string>> prepare(std::string session_id);

  // Succeeds once an extension connection is paired with the session; gives
  // up after `pairing_checks` checks.
  boost::asio::awaitable<std::expected<void, std::string>> wait_paired(std::string session_id);

  // Gives the session's extension access to the media library at the API
  // base address with the bearer token (replacing earlier access); requests
  // run on `runtime`. Chinese failure texts for the user (see MediaAccess).
  boost::asio::awaitable<std::expected<void, std::string>> configure_media(common::Runtime& runtime,
                                                                           std::string session_id,
                                                                           std::string api_base_url,
                                                                           std::string auth_token);

  // Withdraws the session's media-library access, if it has one.
  boost::asio::awaitable<void> clear_media(std::string session_id);

  // Installs a new recorder of the session, writing to `path`, unless the
  // session's recorder is still active ("recording already active").
  boost::asio::awaitable<std::expected<void, std::string>> arm_recording(std::string session_id,
                                                                         std::filesystem::path path, Json document);

  std::uint16_t port() const;
  const std::filesystem::path& discovery_path() const;

 private:
  explicit Bridge(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<Inner> inner_;
};

}  // namespace automation_bridge
