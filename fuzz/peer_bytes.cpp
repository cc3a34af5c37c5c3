/*
 * Sends the whole input into one end of a Unix socket pair before any reader runs, ends that end's
 * sending side, and hands the other end to Asio; the sending end stays open until destruction.
 */
#include "fuzz/peer_bytes.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace fuzz {

PeerBytes::PeerBytes(boost::asio::io_context& io, std::string_view bytes) : socket_(io) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  // Four times the input cap, so any fed input fits in the buffers at once, since nothing reads
  // while the constructor sends.
  const int buffer = 4 * kMaxFedBytes;
  ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  ::setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  for (std::size_t sent = 0; sent < bytes.size();) {
    // MSG_DONTWAIT makes a full buffer fail and abort rather than hang the constructor.
    const ssize_t n = ::send(ends[1], bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;  // libFuzzer's own alarm
    if (n <= 0) std::abort();               // the input is larger than the buffers take
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(ends[1], SHUT_WR);
  peer_ = ends[1];
  socket_.assign(boost::asio::ip::tcp::v4(), ends[0]);
}

PeerBytes::~PeerBytes() { ::close(peer_); }

}  // namespace fuzz
