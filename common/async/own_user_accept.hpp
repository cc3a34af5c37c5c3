// The accept policy of every loopback listener of this program. Anyone on the
// machine may connect to loopback, and a listener here serves only the user
// it runs as: a connection whose other end is another user's, or whose user
// cannot be told, is closed as it comes, unread and before anything is held
// for it (one question to the kernel, on the bare descriptor). Connections
// are taken in bounded batches (BatchedAccept), so that a flood of them, the
// owner lookups included, never starves the other work of the thread that
// takes them.
#pragma once

#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "common/async/listener.hpp"
#include "common/io/socket_owner.hpp"

namespace common::net {

// Why the accepted connection `fd` is not served: its other end is another
// user's ("connection of another user (uid N)"), or whose it is cannot be
// told ("cannot tell whose connection this is: <why>"). None for a
// connection of this program's user. `owners` answers whose it is.
std::optional<std::string> foreign_connection(int fd, PeerOwners& owners);

class OwnUserAccept {
 public:
  // Told the reason of each connection closed unread; may be empty.
  using Refused = std::function<void(const std::string& reason)>;

  explicit OwnUserAccept(tcp::acceptor& acceptor, Refused refused = {}, unsigned batch = 16,
                         PeerOwners owners = PeerOwners())
      : acceptor_(acceptor), accepting_(acceptor, batch), refused_(std::move(refused)), owners_(std::move(owners)) {}

  // The next connection of this program's user, its work run on
  // `socket_executor`; the error with which accepting ended otherwise (a
  // passing shortage is waited out).
  boost::asio::awaitable<std::expected<tcp::socket, boost::system::error_code>> next(
      boost::asio::any_io_executor socket_executor);

  // The same, on the acceptor's executor.
  boost::asio::awaitable<std::expected<tcp::socket, boost::system::error_code>> next();

 private:
  tcp::acceptor& acceptor_;
  BatchedAccept accepting_;
  Refused refused_;
  // One channel to the socket diagnostics for the listener's whole life.
  PeerOwners owners_;
  // The rest of the batch being judged, in the order of arrival.
  std::deque<files::Descriptor> waiting_;
};

}  // namespace common::net
