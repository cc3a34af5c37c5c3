// ostrelin-automation-native-host ORIGIN
//
// Started by the browser when the automation extension opens its native
// messaging channel. Finds the desktop program's bridge through the discovery
// file, connects to it on 127.0.0.1 and relays until standard input ends.
// Exit status 0 after a clean end, 1 after a reported error (one line on
// standard error), 101 when the writer thread cannot be started.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "automation-bridge/lib/extension_origin.hpp"
#include "native-host/bridge_port.hpp"
#include "native-host/frames.hpp"
#include "native-host/relay.hpp"

namespace {

[[noreturn]] void fail(const std::string& text) {
  std::string line = "Ostrelin automation native host: " + text + "\n";
  (void)native_host::write_all(STDERR_FILENO, line);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed peer shows up as a write error, not as a signal.
  ::signal(SIGPIPE, SIG_IGN);

  auto discovery = native_host::discovery_path();
  if (!discovery) fail(discovery.error());
  auto port = native_host::read_bridge_port(*discovery);
  if (!port) fail(port.error());
  const std::string origin = argc > 1 ? argv[1] : "";
  if (!automation_bridge::is_extension_origin(origin)) fail("invalid extension origin");

  auto socket = native_host::connect_bridge(*port);
  if (!socket) fail(socket.error());
  const int receiving = ::dup(*socket);
  if (receiving < 0) fail(std::error_code(errno, std::generic_category()).message());

  native_host::WriterEnd writer_end;
  std::thread writer;
  try {
    writer = std::thread([&] { writer_end = native_host::relay_lines(receiving, STDOUT_FILENO); });
  } catch (const std::system_error& error) {
    std::string line = std::string("failed to spawn thread: ") + error.what() + "\n";
    (void)native_host::write_all(STDERR_FILENO, line);
    std::_Exit(101);
  }

  if (auto relayed = native_host::relay_frames(STDIN_FILENO, *socket, origin); !relayed) {
    ::close(*socket);
    fail(relayed.error());
  }
  if (::shutdown(*socket, SHUT_WR) != 0) fail(std::error_code(errno, std::generic_category()).message());
  writer.join();
  if (writer_end.panicked) fail("native host writer panicked");
  if (!writer_end.error.empty()) fail(writer_end.error);
  return 0;
}
