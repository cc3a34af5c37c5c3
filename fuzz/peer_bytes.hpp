// A connected socket whose peer has sent given bytes and then ended its
// side: how a fuzz target hands its input to code that reads from a stream.
#pragma once

#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace fuzz {

class PeerBytes {
 public:
  // `bytes` must fit the socket buffers (fuzz inputs are capped well below).
  PeerBytes(boost::asio::io_context& io, std::string_view bytes);
  ~PeerBytes();
  PeerBytes(const PeerBytes&) = delete;
  PeerBytes& operator=(const PeerBytes&) = delete;

  // Our end; reads give the bytes, then the end of the stream. What is
  // written to it is taken by the peer and dropped.
  boost::asio::ip::tcp::socket& socket() { return socket_; }

 private:
  boost::asio::ip::tcp::socket socket_;
  int peer_ = -1;
};

// Unix sockets stand in for TCP: reads and writes behave alike.
inline constexpr std::size_t kMaxFedBytes = 1 << 16;

}  // namespace fuzz
