// A record's fields as a table, read in the object form shared by the records
// of this folder: keys visited in ascending byte order, exact matching, unknown
// keys skipped, the first value that does not fit ends the reading, then the
// first absent required key in declaration order is reported.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/json_read.hpp"

namespace browser_protocol::detail {

using common::json::Json;
using common::json::Read;

template <class Record>
struct Field {
  std::string_view key;
  bool required;
  // Reads the value into the record; an error is the detail text.
  std::function<std::optional<std::string>(Record&, const Json&)> read;
};

// Makes a field reader from a value reader and the member it fills.
template <class Record, class Member, class Reader>
auto into(Member Record::*member, Reader reader) {
  return [member, reader](Record& record, const Json& value) -> std::optional<std::string> {
    auto read = reader(value);
    if (!read) return std::move(read.error());
    record.*member = std::move(*read);
    return std::nullopt;
  };
}

template <class Record>
Read<Record> read_object_form(const Json& object, std::span<const Field<Record>> fields) {
  Record record{};
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, value] : object.items()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key != key) continue;
      if (auto error = fields[i].read(record, value)) return std::unexpected(std::move(*error));
      seen[i] = true;
      break;
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !seen[i]) return std::unexpected(common::json::missing_field(fields[i].key));
  }
  return record;
}

// Reads the first `count` elements of `array` into the fields in order; the
// first element that does not fit ends the reading.
template <class Record>
std::optional<std::string> read_elements(Record& record, const Json& array, std::span<const Field<Record>> fields,
                                         std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (auto error = fields[i].read(record, array[i])) return error;
  }
  return std::nullopt;
}

}  // namespace browser_protocol::detail
