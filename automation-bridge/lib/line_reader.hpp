// Reads newline-terminated UTF-8 lines from a TCP stream.
#pragma once

#include <cstddef>
#include <expected>
#include <limits>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace automation_bridge {

class LineReader {
 public:
  explicit LineReader(boost::asio::ip::tcp::socket& socket) : socket_(socket) {}

  // The next line without its "\n" (and a "\r" before it); a last line
  // without "\n" still counts. None at the end of the stream. Errors: the
  // read error's text, "stream did not contain valid UTF-8", or, when the line
  // grows past `limit` bytes, "line exceeds {limit} bytes".
  boost::asio::awaitable<std::expected<std::optional<std::string>, std::string>> next(
      std::size_t limit = std::numeric_limits<std::size_t>::max());

 private:
  boost::asio::ip::tcp::socket& socket_;
  std::string buffer_;
  bool ended_ = false;  // the peer has ended the stream
};

}  // namespace automation_bridge
