/*
 * Backs the argument readers. find_argument sorts each lookup into three cases: a raw-bytes
 * payload (rejected), a missing key or non-object arguments (a null pointer), or the found value.
 * invalid_args words every rejection.
 */
#include "apps/desktop/shell/lib/arguments.hpp"

namespace shell {

// The key comes before the command: key "lease", command "open", detail "bad" gives "invalid args
// `lease` for command `open`: bad".
OrderedJson invalid_args(std::string_view command, std::string_view key, std::string_view detail) {
  return OrderedJson(fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail));
}

namespace detail {

std::expected<const Json*, OrderedJson> find_argument(const Invocation& invocation, std::string_view key) {
  if (std::holds_alternative<RawBytes>(invocation.payload)) {
    return std::unexpected(
        invalid_args(invocation.name, key,
                     fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                 invocation.name, key)));
  }
  const Json& arguments = std::get<Json>(invocation.payload);
  if (!arguments.is_object()) return nullptr;
  auto it = arguments.find(key);
  if (it == arguments.end()) return nullptr;
  // The pointer points into the invocation's payload and is valid only while that invocation
  // lives.
  return &*it;
}

}  // namespace detail

// Never fails, so the body gets the value whatever its JSON type.
common::json::Read<Json> read_any_json(const Json& value) { return value; }

}  // namespace shell
