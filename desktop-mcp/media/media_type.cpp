/*
 * Identifies an image or video format by testing a sample's leading bytes against fixed
 * signatures, in order, and returning the first match's MIME text and kind. Each test goes through
 * the bounds-checked helper, so a short sample fails that test instead of reading past its end.
 */
#include "desktop-mcp/media/media_type.hpp"

namespace desktop_mcp::media {

namespace {

bool at(std::string_view sample, std::size_t offset, std::string_view bytes) {
  // False when the sample ends before offset plus the signature's length.
  return sample.size() >= offset + bytes.size() && sample.substr(offset, bytes.size()) == bytes;
}

}  // namespace

std::optional<MediaType> media_type(std::string_view sample) {
  using namespace std::string_view_literals;
  if (sample.size() < 3) return std::nullopt;
  if (at(sample, 0, "\xFF\xD8\xFF"sv)) return MediaType{"image/jpeg", MediaKind::image};
  if (at(sample, 0, "\x89PNG\r\n\x1A\n"sv)) return MediaType{"image/png", MediaKind::image};
  if (at(sample, 0, "GIF87a"sv) || at(sample, 0, "GIF89a"sv)) return MediaType{"image/gif", MediaKind::image};
  if (sample.size() >= 12 && at(sample, 0, "RIFF"sv) && at(sample, 8, "WEBP"sv)) {
    return MediaType{"image/webp", MediaKind::image};
  }
  if (sample.size() >= 12 && at(sample, 4, "ftyp"sv)) {
    if (at(sample, 8, "qt  "sv)) return MediaType{"video/quicktime", MediaKind::video};
    return MediaType{"video/mp4", MediaKind::video};
  }
  if (at(sample, 0, "\x1A\x45\xDF\xA3"sv)) return MediaType{"video/webm", MediaKind::video};
  return std::nullopt;
}

}  // namespace desktop_mcp::media
