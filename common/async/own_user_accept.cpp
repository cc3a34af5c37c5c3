/*
 * Serves connections one at a time from batches taken by BatchedAccept. Each is judged by
 * comparing the owner PeerOwners reports with the process's effective uid, and each refusal's
 * reason goes to the optional callback before the next connection is taken.
 */
#include "common/async/own_user_accept.hpp"

#include <unistd.h>

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include <boost/asio/use_awaitable.hpp>

#include "common/io/socket_owner.hpp"

namespace common::net {

namespace asio = boost::asio;
using boost::system::error_code;

std::optional<std::string> foreign_connection(int fd, PeerOwners& owners) {
  auto owner = owners.owner(fd);
  if (!owner) return "cannot tell whose connection this is: " + owner.error();
  if (*owner != ::geteuid()) return fmt::format("connection of another user (uid {})", *owner);
  return std::nullopt;
}

asio::awaitable<std::expected<tcp::socket, error_code>> OwnUserAccept::next(asio::any_io_executor socket_executor) {
  for (;;) {
    if (waiting_.empty()) {
      auto batch = co_await accepting_.next();
      if (!batch) co_return std::unexpected(batch.error());
      std::ranges::move(*batch, std::back_inserter(waiting_));
      // Called once per batch, after its connections are queued and before any of them is judged.
      owners_.new_batch();
    }
    files::Descriptor accepted = std::move(waiting_.front());
    waiting_.pop_front();
    auto refusal = foreign_connection(accepted.get(), owners_);
    if (!refusal) co_return adopt(acceptor_, std::move(accepted), socket_executor);
    // The refused descriptor goes with `accepted` at the end of this pass, and the loop judges the
    // next one.
    if (refused_) refused_(*refusal);
  }
}

asio::awaitable<std::expected<tcp::socket, error_code>> OwnUserAccept::next() {
  co_return co_await next(acceptor_.get_executor());
}

}  // namespace common::net
