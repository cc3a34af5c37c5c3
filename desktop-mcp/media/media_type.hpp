// Recognising an image or video file by its first bytes.
#pragma once

#include <optional>
#include <string_view>

namespace desktop_mcp::media {

enum class MediaKind { image, video };

struct MediaType {
  std::string_view mime;
  MediaKind kind;
  friend bool operator==(const MediaType&, const MediaType&) = default;
};

// The type of a file from its first bytes (up to 512 are looked at): JPEG,
// PNG, GIF, WebP, QuickTime, MP4 (any other "ftyp" brand) or WebM (which
// shares its signature with Matroska). None for anything else and for fewer
// than 3 bytes.
std::optional<MediaType> media_type(std::string_view sample);

}  // namespace desktop_mcp::media
