// ostrelin-automation-native-host ORIGIN
//
// Started by the browser when the automation extension opens its native
// messaging channel. Finds the desktop program's bridge through the discovery
// file, connects to it on 127.0.0.1 and relays until standard input ends.
// Exit status 0 after a clean end, 1 after a reported error (one line on
// standard error), 101 when the writer thread cannot be started. A host that
// can no longer pass the bridge's lines on to the browser ends at once, so
// that the bridge sees its extension go instead of waiting for answers.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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

// Ends the program with its one diagnostic line; of two threads failing at
// once, the first is told.
class Ending {
 public:
  [[noreturn]] void fail(const std::string& text) {
    if (!told_.test_and_set()) {
      std::string line = "Ostrelin automation native host: " + text + "\n";
      (void)native_host::write_all(STDERR_FILENO, line);
    }
    std::_Exit(1);
  }

 private:
  std::atomic_flag told_;
};

}  // namespace

int main(int argc, char** argv) {
  // A closed peer shows up as a write error, not as a signal.
  ::signal(SIGPIPE, SIG_IGN);

  Ending ending;

  auto folder = native_host::discovery_folder();
  if (!folder) ending.fail(folder.error());
  auto port = native_host::read_bridge_port(native_host::discovery_file(*folder));
  if (!port) ending.fail(port.error());
  const std::string origin = argc > 1 ? argv[1] : "";
  if (!automation_bridge::is_extension_origin(origin)) ending.fail("invalid extension origin");

  auto socket = native_host::connect_bridge(*port);
  if (!socket) ending.fail(socket.error());
  const int receiving = ::dup(*socket);
  if (receiving < 0) ending.fail(std::error_code(errno, std::generic_category()).message());

  std::thread writer;
  try {
    writer = std::thread([&ending, receiving] {
      const native_host::WriterEnd end = native_host::relay_lines(receiving, STDOUT_FILENO);
      if (end.panicked) ending.fail("native host writer panicked");
      if (!end.error.empty()) ending.fail(end.error);
    });
  } catch (const std::system_error& error) {
    std::string line = std::string("failed to spawn thread: ") + error.what() + "\n";
    (void)native_host::write_all(STDERR_FILENO, line);
    std::_Exit(101);
  }

  if (auto relayed = native_host::relay_frames(STDIN_FILENO, *socket, origin); !relayed) {
    ::close(*socket);
    ending.fail(relayed.error());
  }
  if (::shutdown(*socket, SHUT_WR) != 0) ending.fail(std::error_code(errno, std::generic_category()).message());
  // A writer that failed has ended the program.
  writer.join();
  return 0;
}
