#include "automation-bridge/lib/line_reader.hpp"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/utf8.hpp"

namespace automation_bridge {

namespace asio = boost::asio;

asio::awaitable<std::expected<std::optional<std::string>, std::string>> LineReader::next(std::size_t limit) {
  // Room for the line, its "\r\n", and nothing more.
  const std::size_t room = limit > std::numeric_limits<std::size_t>::max() - 2 ? limit : limit + 2;
  std::string line;
  if (ended_ && buffer_.find('\n') == std::string::npos) {
    // Once the stream has ended a read would wait for a readiness that never
    // comes again: what the buffer holds is all there is.
    if (buffer_.empty()) co_return std::optional<std::string>{};
    line = std::exchange(buffer_, {});
  } else {
    auto [error, length] = co_await asio::async_read_until(socket_, asio::dynamic_buffer(buffer_, room), '\n',
                                                           asio::as_tuple(asio::use_awaitable));
    if (error == asio::error::eof) {
      ended_ = true;
      if (buffer_.empty()) co_return std::optional<std::string>{};
      line = std::exchange(buffer_, {});
    } else if (error == asio::error::not_found) {
      co_return std::unexpected(fmt::format("line exceeds {} bytes", limit));
    } else if (error) {
      co_return std::unexpected(error.message());
    } else {
      line = buffer_.substr(0, length - 1);
      buffer_.erase(0, length);
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
  }
  if (line.size() > limit) co_return std::unexpected(fmt::format("line exceeds {} bytes", limit));
  if (!common::text::is_valid_utf8(line)) co_return std::unexpected(std::string(common::text::kInvalidUtf8));
  co_return std::optional<std::string>{std::move(line)};
}

}  // namespace automation_bridge
