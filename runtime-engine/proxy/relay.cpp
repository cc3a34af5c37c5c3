#include "runtime-engine/proxy/relay.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>

namespace runtime_engine::proxy {

namespace {

// Buffer of one direction when a TLS stream takes part: room for a few TLS
// records at once.
constexpr std::size_t kBufferedChunk = 64 * 1024;
// A pipe holds this much when the system allows it (its default is 64 KiB).
constexpr int kPipeSize = 256 * 1024;
// Bytes of a direction between plain sockets that pass through a buffer
// before a pipe is opened for them.
constexpr std::size_t kFirstChunk = 16 * 1024;
// After moving this much in one go a direction lets the other one run.
constexpr std::uint64_t kTurnBytes = 4 * 1024 * 1024;

[[noreturn]] void throw_errno(int error) {
  throw boost::system::system_error(error_code(error, boost::system::system_category()));
}

void throw_if(const error_code& ec) {
  if (ec) throw boost::system::system_error(ec);
}

bool is_end_of_stream(const error_code& ec) {
  return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated;
}

// Writing into a socket whose connection was reset raises SIGPIPE, and
// splice(2) has no flag to prevent it: the pipe is only used on a thread that
// holds SIGPIPE back (a gateway's event loop does).
bool sigpipe_held_back() {
  sigset_t current;
  return pthread_sigmask(SIG_BLOCK, nullptr, &current) == 0 && sigismember(&current, SIGPIPE) == 1;
}

// A kernel pipe between the two sockets of one direction, with the count of
// the bytes it holds.
class Pipe {
 public:
  // None when the system gives no pipe (then the copy goes through a buffer).
  static std::optional<Pipe> open() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return std::nullopt;
    int size = ::fcntl(fds[1], F_SETPIPE_SZ, kPipeSize);
    if (size <= 0) size = ::fcntl(fds[1], F_GETPIPE_SZ);  // refused: the default stays
    return Pipe(fds[0], fds[1], size > 0 ? static_cast<std::size_t>(size) : 4096);
  }

  Pipe(Pipe&& other) noexcept
      : read_(std::exchange(other.read_, -1)),
        write_(std::exchange(other.write_, -1)),
        capacity_(other.capacity_),
        held_(other.held_) {}
  Pipe& operator=(Pipe&&) = delete;
  ~Pipe() {
    if (read_ >= 0) ::close(read_);
    if (write_ >= 0) ::close(write_);
  }

  std::size_t held() const { return held_; }
  std::size_t room() const { return capacity_ > held_ ? capacity_ - held_ : 0; }

  // splice(2) from the socket `in` into the pipe: bytes taken, 0 at the end of
  // `in`, -1 with errno.
  ssize_t fill(int in, std::size_t most) {
    ssize_t n = ::splice(in, nullptr, write_, nullptr, most, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (n > 0) held_ += static_cast<std::size_t>(n);
    return n;
  }

  // splice(2) from the pipe into the socket `out`: bytes given, -1 with errno.
  ssize_t drain(int out) {
    ssize_t n = ::splice(read_, nullptr, out, nullptr, held_, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (n > 0) held_ -= static_cast<std::size_t>(n);
    return n;
  }

 private:
  Pipe(int read, int write, std::size_t capacity) : read_(read), write_(write), capacity_(capacity) {}

  int read_;
  int write_;
  std::size_t capacity_;
  std::size_t held_ = 0;
};

// What a spliced direction waits for before it can go on.
enum class Next { source_readable, destination_writable, other_direction, finished };

struct SpliceProgress {
  std::uint64_t left;
  std::uint64_t copied = 0;
  bool source_ended = false;
};

// Moves what the kernel allows right now: from `in` into the pipe while the
// source has bytes and the pipe room, from the pipe into `out` while the
// destination takes them. Throws on a read or write error.
Next splice_available(Pipe& pipe, int in, int out, SpliceProgress& progress) {
  bool dry = false;
  std::uint64_t moved = 0;
  for (;;) {
    if (!dry && !progress.source_ended && progress.left > 0 && pipe.room() > 0) {
      ssize_t n = pipe.fill(in, static_cast<std::size_t>(std::min<std::uint64_t>(pipe.room(), progress.left)));
      if (n > 0) {
        progress.left -= static_cast<std::uint64_t>(n);
        progress.copied += static_cast<std::uint64_t>(n);
      } else if (n == 0) {
        progress.source_ended = true;
      } else if (errno == EAGAIN) {
        dry = true;
      } else if (errno != EINTR) {
        throw_errno(errno);
      }
    }
    if (pipe.held() > 0) {
      ssize_t n = pipe.drain(out);
      if (n > 0) {
        moved += static_cast<std::uint64_t>(n);
      } else if (n == 0) {
        throw boost::system::system_error(asio::error::broken_pipe);  // a write that accepts no bytes
      } else if (errno == EAGAIN) {
        return Next::destination_writable;
      } else if (errno != EINTR) {
        throw_errno(errno);
      }
    }
    if ((progress.source_ended || progress.left == 0) && pipe.held() == 0) return Next::finished;
    if (dry && pipe.held() == 0) return Next::source_readable;
    if (moved >= kTurnBytes) return Next::other_direction;
  }
}

asio::awaitable<void> wait_for(tcp::socket& socket, tcp::socket::wait_type what) {
  auto [ec] = co_await socket.async_wait(what, use_tuple);
  throw_if(ec);
}

// The rest of a direction through a pipe. False when no pipe can be used here.
asio::awaitable<bool> splice_rest(tcp::socket& from, tcp::socket& to, SpliceProgress& progress,
                                  const BytesTaken& taken) {
  if (!sigpipe_held_back()) co_return false;
  error_code ec;
  if (!from.native_non_blocking()) from.native_non_blocking(true, ec);
  if (!ec && !to.native_non_blocking()) to.native_non_blocking(true, ec);
  if (ec) co_return false;
  auto pipe = Pipe::open();
  if (!pipe) co_return false;
  for (;;) {
    const auto before = progress.copied;
    const auto next = splice_available(*pipe, from.native_handle(), to.native_handle(), progress);
    if (progress.copied != before && taken) taken({}, progress.copied - before);
    switch (next) {
      case Next::finished: co_return true;
      case Next::source_readable: co_await wait_for(from, tcp::socket::wait_read); break;
      case Next::destination_writable: co_await wait_for(to, tcp::socket::wait_write); break;
      case Next::other_direction: co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable); break;
    }
  }
}

// One direction between two plain sockets. Bytes first pass through a small
// buffer; a read that fills it shows a bulk transfer, and from then on the
// bytes go through a pipe with splice, never copied into the program. Short
// exchanges never pay for a pipe.
asio::awaitable<std::uint64_t> copy_plain(tcp::socket& from, tcp::socket& to, std::uint64_t limit, AtSourceEnd at_end,
                                          const BytesTaken& taken) {
  SpliceProgress progress{limit};
  auto buffer = std::make_unique<std::array<char, kFirstChunk>>();
  bool spliced = false;
  while (!spliced && !progress.source_ended && progress.left > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer->size(), progress.left));
    auto [ec, n] = co_await from.async_read_some(asio::buffer(buffer->data(), want), use_tuple);
    if (ec == asio::error::eof) {
      progress.source_ended = true;
      break;
    }
    throw_if(ec);
    if (taken) taken(std::string_view(buffer->data(), n), n);
    auto [write_ec, written] = co_await asio::async_write(to, asio::buffer(buffer->data(), n), use_tuple);
    throw_if(write_ec);
    progress.left -= n;
    progress.copied += n;
    if (n == buffer->size()) {
      buffer.reset();
      spliced = co_await splice_rest(from, to, progress, taken);
      if (!spliced) buffer = std::make_unique<std::array<char, kFirstChunk>>();
    }
  }
  if (progress.source_ended && at_end == AtSourceEnd::shut_down_destination) {
    error_code ignored;
    to.shutdown(tcp::socket::shutdown_send, ignored);
  }
  co_return progress.copied;
}

asio::awaitable<std::uint64_t> copy_buffered(ByteStream& from, ByteStream& to, std::uint64_t limit, AtSourceEnd at_end,
                                             const BytesTaken& taken) {
  std::vector<char> buffer(kBufferedChunk);
  std::uint64_t copied = 0;
  while (copied < limit) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - copied));
    auto [ec, n] = co_await from.read_some(asio::buffer(buffer.data(), want));
    if (is_end_of_stream(ec)) {
      if (at_end == AtSourceEnd::shut_down_destination) to.shutdown_send();
      break;
    }
    throw_if(ec);
    if (taken) taken(std::string_view(buffer.data(), n), n);
    auto [write_ec, written] = co_await to.write_all(asio::buffer(buffer.data(), n));
    throw_if(write_ec);
    copied += n;
  }
  co_return copied;
}

}  // namespace

asio::awaitable<std::uint64_t> copy_stream(ByteStream& from, ByteStream& to, std::uint64_t limit, AtSourceEnd at_end,
                                           BytesTaken taken) {
  tcp::socket* plain_from = from.plain();
  tcp::socket* plain_to = to.plain();
  if (plain_from && plain_to) {
    auto copied = co_await copy_plain(*plain_from, *plain_to, limit, at_end, taken);
    co_return copied;
  }
  auto copied = co_await copy_buffered(from, to, limit, at_end, taken);
  co_return copied;
}

}  // namespace runtime_engine::proxy
