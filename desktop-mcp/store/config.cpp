/*
 * Reads and writes a configuration made of a port and a map from client names to links, each link
 * holding a token and an identity. parse_config refuses a leading UTF-8 byte order mark, parses
 * strictly, then runs kConfig, which hands "links" to read_links and each link to kLink and
 * kIdentity. Each RecordReader accepts an object with all of its fields or an array with them in
 * field order. write_config emits the object form in field order, indented by two, and
 * save_private creates the folder before writing those bytes through an atomic replace with owner
 * access.
 */
#include "desktop-mcp/store/config.hpp"

#include <algorithm>
#include <functional>
#include <optional>

#include <fmt/format.h>

#include "common/io/files.hpp"
#include "common/json/json_write.hpp"
#include "common/json/strict_json.hpp"

namespace desktop_mcp {

namespace {

using common::json::Json;
using common::json::parse_strict;
using common::json::Read;
using common::json::StrictValue;
namespace cj = common::json;

// A record read field by field from its object or positional form.
template <class Record>
struct RecordReader {
  std::string_view expecting;  // e.g. "struct Link"
  std::initializer_list<std::string_view> fields;
  // Reads field `index` from `value` into `record`.
  std::function<std::optional<std::string>(Record&, std::size_t index, const StrictValue& value)> read;

  // The array form must have exactly as many elements as there are fields and is read by position.
  // In the object form, unknown keys are ignored, a repeated known key is an error, and every
  // field must appear.
  Read<Record> operator()(const StrictValue& value) const {
    Record record{};
    if (value.json.is_array()) {
      if (value.elements.size() != fields.size()) {
        return std::unexpected(cj::invalid_length(value.elements.size(), fmt::format("{}", expecting)));
      }
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (auto error = read(record, i, value.elements[i])) return std::unexpected(std::move(*error));
      }
      return record;
    }
    if (!value.json.is_object()) return std::unexpected(cj::invalid_type(value.json, expecting));
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [key, member] : value.members) {
      auto field = std::find(fields.begin(), fields.end(), key);
      // Unknown keys are skipped without error, so {"port": 1, "links": {}, "extra": 0} reads.
      if (field == fields.end()) continue;
      auto index = static_cast<std::size_t>(field - fields.begin());
      if (seen[index]) return std::unexpected(fmt::format("duplicate field `{}`", key));
      seen[index] = true;
      if (auto error = read(record, index, member)) return std::unexpected(std::move(*error));
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // The error names the first field missing in field order. For {"links": {}} that is "port".
      if (!seen[i]) return std::unexpected(cj::missing_field(*(fields.begin() + i)));
    }
    return record;
  }
};

template <class T>
std::optional<std::string> assign(T& target, Read<T> read) {
  if (!read) return std::move(read.error());
  target = std::move(*read);
  return std::nullopt;
}

const RecordReader<Identity> kIdentity{
    "struct Identity", {"userId", "organizationId"}, [](Identity& record, std::size_t index, const StrictValue& value) {
      return assign(index == 0 ? record.user_id : record.organization_id, cj::read_string(value.json));
    }};

const RecordReader<Link> kLink{
    "struct Link", {"token", "identity"}, [](Link& record, std::size_t index, const StrictValue& value) {
      return index == 0 ? assign(record.token, cj::read_string(value.json)) : assign(record.identity, kIdentity(value));
    }};

Read<std::map<std::string, Link>> read_links(const StrictValue& value) {
  if (!value.json.is_object()) return std::unexpected(cj::invalid_type(value.json, "a map"));
  std::map<std::string, Link> links;
  for (const auto& [name, member] : value.members) {
    auto link = kLink(member);
    if (!link) return std::unexpected(std::move(link.error()));
    links.insert_or_assign(name, std::move(*link));  // a repeated client name: the later one wins
  }
  return links;
}

const RecordReader<Config> kConfig{
    "struct Config", {"port", "links"}, [](Config& record, std::size_t index, const StrictValue& value) {
      // The port is read as a 16-bit unsigned number, so 65536 or -1 fails.
      return index == 0 ? assign(record.port, cj::read_u16(value.json)) : assign(record.links, read_links(value));
    }};

}  // namespace

Read<Identity> read_identity(const Json& value) { return kIdentity(StrictValue::from(value)); }

// ordered_json keeps insertion order, so the output lists userId before organizationId, matching
// kIdentity's field order.
nlohmann::ordered_json identity_json(const Identity& identity) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["userId"] = identity.user_id;
  out["organizationId"] = identity.organization_id;
  return out;
}

Read<Config> parse_config(std::string_view text) {
  // A leading byte order mark is refused with the same kind of message a bad first character gets.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("expected value at line 1 column 1"));
  auto value = parse_strict(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return kConfig(*value);
}

std::string write_config(const Config& config) {
  nlohmann::ordered_json links = nlohmann::ordered_json::object();
  // config.links is a std::map, so the links are written in ascending name order.
  for (const auto& [name, link] : config.links) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["token"] = link.token;
    entry["identity"] = identity_json(link.identity);
    links[name] = std::move(entry);
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["port"] = config.port;
  out["links"] = std::move(links);
  return common::json::write_indented(out, 2);
}

std::expected<void, std::string> save_private(const std::filesystem::path& path, std::string_view bytes) {
  auto folder = path.parent_path();
  // A bare file name has an empty parent path and is refused rather than written to the working
  // directory.
  if (folder.empty()) return std::unexpected(std::string("missing config directory"));
  if (auto made = common::files::create_folders(folder); !made) return std::unexpected(made.error().message());
  auto written = common::files::replace_atomically(path, bytes, common::files::Access::owner);
  if (!written) return std::unexpected(written.error().message());
  return {};
}

}  // namespace desktop_mcp
