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

  // Whether the bytes seen so far are no chunked body as RFC 9112 writes it,
  // so that another reader could find its end elsewhere: a size that is not
  // hexadecimal or does not fit in 64 bits, anything after the size but
  // white space and well-formed extensions, a line of the framing not ended
  // by CR LF (a lone LF included), a chunk's data longer than its size.
  bool broken() const { return broken_; }
  // Whether the body's end has been seen.
  bool ended() const { return step_ == Step::done; }

 private:
  // What the body's next bytes are.
  enum class Step {
    size,
    // the rest of a size line: white space, extensions, its CR LF
    after_size,
    extension_name_start,
    extension_name,
    after_extension_name,
    extension_value_start,
    token_value,
    quoted_value,
    quoted_pair,
    size_lf,
    data,
    data_cr,
    data_lf,
    trailer_start,
    trailer_line,
    trailer_lf,
    last_lf,
    done,
  };

  // The step after `c` on the rest of a size line; none when `c` breaks it.
  std::optional<Step> size_line_step(char c) const;

  Step step_ = Step::size;
  std::uint64_t size_ = 0;
  bool any_digit_ = false;
  bool broken_ = false;
};

}  // namespace runtime_engine::proxy
