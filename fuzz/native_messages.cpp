// The native host's two directions: frames from the browser (a length, then
// JSON that is rewritten into a bridge line) and lines from the bridge (which
// become frames). The first input byte picks the direction.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/io/files.hpp"
#include "native-host/relay.hpp"

namespace {

// A descriptor that reads `bytes` and then the end.
int readable(std::string_view bytes) {
  const int fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
  if (fd < 0 || !common::files::write_all(fd, bytes) || ::lseek(fd, 0, SEEK_SET) != 0) std::abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int input = readable(bytes);
  if (data[0] % 2 == 0) {
    (void)native_host::relay_frames(input, sink, "chrome-extension://fuzz/");
    ::close(input);
  } else {
    (void)native_host::relay_lines(input, sink);  // closes `input`
  }
  return 0;
}
