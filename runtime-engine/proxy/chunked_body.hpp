// Where a chunked request body ends (RFC 9112, section 7.1), found as its
// bytes pass: chunk sizes with their extensions, the chunks' data, the last
// chunk and the trailer section up to its empty line. No sockets, no copies;
// the bytes are only looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace runtime_engine::proxy {

class ChunkedBodyEnd {
 public:
  // Looks at the body's next bytes. The count of them that belong to the
  // body, once they hold its end (the bytes after it are another request's);
  // none while the end is still to come, and none for good once the bytes
  // are no chunked body (`broken`). After the end every call answers 0.
  std::optional<std::size_t> feed(std::string_view bytes);

  // Whether the bytes seen so far are no chunked body: a size that is not
  // hexadecimal or does not fit in 64 bits, a chunk's data not followed by
  // its line end, a last chunk's trailer section not ended by CR LF.
  bool broken() const { return broken_; }
  // Whether the body's end has been seen.
  bool ended() const { return step_ == Step::done; }

 private:
  // What the body's next bytes are.
  enum class Step { size, extension, data, data_cr, data_lf, trailer_start, trailer_line, last_lf, done };

  Step step_ = Step::size;
  std::uint64_t size_ = 0;
  bool any_digit_ = false;
  bool broken_ = false;
};

}  // namespace runtime_engine::proxy
