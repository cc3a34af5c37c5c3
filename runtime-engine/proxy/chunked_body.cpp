#include "runtime-engine/proxy/chunked_body.hpp"

#include <algorithm>
#include <limits>

namespace runtime_engine::proxy {

namespace {

std::optional<std::uint64_t> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> ChunkedBodyEnd::feed(std::string_view bytes) {
  if (step_ == Step::done) return 0;
  std::size_t at = 0;
  while (!broken_ && at < bytes.size()) {
    const char c = bytes[at];
    switch (step_) {
      case Step::size:
        if (auto digit = hex_value(c)) {
          if (size_ > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
            broken_ = true;
            break;
          }
          size_ = size_ * 16 + *digit;
          any_digit_ = true;
          ++at;
        } else if (!any_digit_) {
          broken_ = true;
        } else {
          step_ = Step::extension;
        }
        break;
      case Step::extension:  // extensions and white space up to the line's end
        ++at;
        if (c == '\n') step_ = size_ == 0 ? Step::trailer_start : Step::data;
        break;
      case Step::data: {
        const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(size_, bytes.size() - at));
        at += taken;
        size_ -= taken;
        if (size_ == 0) step_ = Step::data_cr;
        break;
      }
      case Step::data_cr:
      case Step::data_lf:
        if (c == '\r' && step_ == Step::data_cr) {
          step_ = Step::data_lf;
        } else if (c == '\n') {
          step_ = Step::size;
          any_digit_ = false;
        } else {
          broken_ = true;
          break;
        }
        ++at;
        break;
      case Step::trailer_start:
        if (c == '\r' || c == '\n') {
          ++at;
          step_ = c == '\r' ? Step::last_lf : Step::done;
        } else {
          step_ = Step::trailer_line;
        }
        break;
      case Step::trailer_line:
        ++at;
        if (c == '\n') step_ = Step::trailer_start;
        break;
      case Step::last_lf:
        if (c != '\n') {
          broken_ = true;
          break;
        }
        ++at;
        step_ = Step::done;
        break;
      case Step::done: break;
    }
    if (step_ == Step::done) return at;
  }
  return std::nullopt;
}

}  // namespace runtime_engine::proxy
