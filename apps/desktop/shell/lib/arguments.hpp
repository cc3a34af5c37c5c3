// Reading a command's arguments from its invocation, before any work is done.
// The first failure is the command's whole answer, a plain JSON string:
//   "invalid args `{key}` for command `{name}`: {detail}"
// where the detail comes from the argument's reader, or is made here for an
// absent key ("command {name} missing required key {key}") and for a raw-bytes
// payload ("command {name} expected a value for key {key} but the IPC call used
// a bytes payload").
#pragma once

#include <fmt/format.h>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "apps/desktop/shell/lib/dispatcher.hpp"
#include "common/expected.hpp"
#include "common/json/json_read.hpp"

namespace shell {

// The rejection value for a failed argument.
OrderedJson invalid_args(std::string_view command, std::string_view key, std::string_view detail);

namespace detail {
// The value under `key`, null when the key is absent or the arguments are not
// an object, or the raw-bytes rejection.
std::expected<const Json*, OrderedJson> find_argument(const Invocation& invocation, std::string_view key);

template <class Reader>
using ReadValue = typename std::invoke_result_t<Reader, const Json&>::value_type;
}  // namespace detail

// A required argument. `reader` is one of the value readers
// (`common::json::read_string`, `browser_protocol::read_lease`, ...).
template <class Reader>
std::expected<detail::ReadValue<Reader>, OrderedJson> read_argument(const Invocation& invocation, std::string_view key,
                                                                    Reader reader) {
  auto found = detail::find_argument(invocation, key);
  if (!found) return std::unexpected(std::move(found).error());
  if (*found == nullptr) {
    return std::unexpected(
        invalid_args(invocation.name, key, fmt::format("command {} missing required key {}", invocation.name, key)));
  }
  auto value = reader(**found);
  if (!value) return std::unexpected(invalid_args(invocation.name, key, value.error()));
  return std::move(*value);
}

// An optional argument: an absent key, a null value and arguments that are not
// an object give none; anything else is read by `reader`.
template <class Reader>
std::expected<std::optional<detail::ReadValue<Reader>>, OrderedJson> read_optional_argument(
    const Invocation& invocation, std::string_view key, Reader reader) {
  auto found = detail::find_argument(invocation, key);
  if (!found) return std::unexpected(std::move(found).error());
  if (*found == nullptr || (*found)->is_null()) return std::optional<detail::ReadValue<Reader>>{};
  auto value = reader(**found);
  if (!value) return std::unexpected(invalid_args(invocation.name, key, value.error()));
  return std::optional<detail::ReadValue<Reader>>{std::move(*value)};
}

// Any JSON value, passed to the body unchanged.
common::json::Read<Json> read_any_json(const Json& value);

}  // namespace shell
