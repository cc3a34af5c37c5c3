/*
 * Reads the front end's account start request, its connection and its lease from JSON in two
 * forms. An object is walked by detail::read_object_form against a field table; an array fills the
 * same table's fields by position through detail::read_elements. So kRequestFields, kProxyFields
 * and kLeaseFields fix both the keys and the array positions, and each name array fixes its
 * enumeration's values by index, for reading and for to_string alike. In the array form, elements
 * are read before the length is checked, so a malformed element is reported ahead of a wrong
 * length.
 */
#include "browser-protocol/records.hpp"

#include <fmt/format.h>
#include <array>

#include "browser-protocol/field_table.hpp"

namespace browser_protocol {

namespace json = common::json;
using detail::Field;
using detail::into;

namespace {

// The two enumerations: a string, or a map with one key whose value is null.
template <class Enum>
Read<Enum> read_unit_enum(const Json& value, std::span<const std::string_view> names) {
  // Names match exactly and case-sensitively. A name's position in `names` becomes the enum value,
  // so the names must follow the enum's declaration order.
  auto by_name = [&](const std::string& text) -> Read<Enum> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == text) return static_cast<Enum>(i);
    }
    return std::unexpected(json::unknown_variant(text, names));
  };
  if (value.is_string()) return by_name(value.get<std::string>());
  if (value.is_object()) {
    // An object with zero keys or with several keys is refused before any name is looked up, e.g.
    // {} and {"a":null,"b":null}.
    if (value.size() != 1) return std::unexpected(std::string("invalid value: map, expected map with a single key"));
    auto entry = value.items().begin();
    // The key's name is checked before its value, so {"other":1} reports the unknown variant
    // rather than the non-null value.
    auto variant = by_name(entry.key());
    if (!variant) return variant;
    if (!entry.value().is_null()) return std::unexpected(json::invalid_type(entry.value(), "unit"));
    return variant;
  }
  return std::unexpected(json::invalid_type(value, "string or map"));
}

// Each array's order gives every name's enum value and the text to_string returns for it.
constexpr std::array<std::string_view, 2> kUserDataModes{"persistent", "ephemeral"};
constexpr std::array<std::string_view, 2> kEnvironmentOses{"macos", "windows"};
constexpr std::array<std::string_view, 2> kConnectionModes{"direct", "proxy"};

// Declaration order is also the order of the array form's elements after the mode, and the order
// in which absent required keys are reported. In the array form all seven positions must be
// present, even the two optional ones.
const std::array<Field<ProxyConnection>, 7> kProxyFields{{
    {"profile_id", true, into(&ProxyConnection::profile_id, json::read_string)},
    {"revision", true, into(&ProxyConnection::revision, json::read_u64)},
    {"proxy_type", true, into(&ProxyConnection::proxy_type, json::read_string)},
    {"host", true, into(&ProxyConnection::host, json::read_string)},
    {"port", true, into(&ProxyConnection::port, json::read_u16)},
    {"username", false, into(&ProxyConnection::username, json::read_optional_string)},
    {"password", false, into(&ProxyConnection::password, json::read_optional_string)},
}};

const std::array<Field<LeaseBinding>, 4> kLeaseFields{{
    {"leaseId", true, into(&LeaseBinding::lease_id, json::read_string)},
    {"sessionId", true, into(&LeaseBinding::session_id, json::read_string)},
    {"deviceId", true, into(&LeaseBinding::device_id, json::read_string)},
    {"fencingToken", true, into(&LeaseBinding::fencing_token, json::read_u64)},
}};

// Accepts any value, null included, so fingerprintConfig only has to be present.
Read<Json> read_any(const Json& value) { return value; }

// A field's position in this table is its array-form index, e.g. index 4 is environmentOs; in the
// object form only the ten entries marked true must appear.
const std::array<Field<StartAccountRequest>, 17> kRequestFields{{
    {"fingerprintSeed", false, into(&StartAccountRequest::fingerprint_seed, json::read_optional_string)},
    {"userDataMode", false, into(&StartAccountRequest::user_data_mode, read_user_data_mode)},
    {"accountId", true, into(&StartAccountRequest::account_id, json::read_string)},
    {"platform", true, into(&StartAccountRequest::platform, json::read_string)},
    {"environmentOs", true, into(&StartAccountRequest::environment_os, read_environment_os)},
    {"fingerprintConfig", true, into(&StartAccountRequest::fingerprint_config, read_any)},
    {"fingerprintDigest", true, into(&StartAccountRequest::fingerprint_digest, json::read_string)},
    {"userDataPath", true, into(&StartAccountRequest::user_data_path, json::read_string)},
    {"cachePath", true, into(&StartAccountRequest::cache_path, json::read_string)},
    {"downloadPath", true, into(&StartAccountRequest::download_path, json::read_string)},
    {"connection", true, into(&StartAccountRequest::connection, read_connection)},
    {"lease", true, into(&StartAccountRequest::lease, read_lease)},
    {"automationBootstrapUrl", false, into(&StartAccountRequest::automation_bootstrap_url, json::read_optional_string)},
    {"authorizationUrl", false, into(&StartAccountRequest::authorization_url, json::read_optional_string)},
    {"startupUrl", false, into(&StartAccountRequest::startup_url, json::read_optional_string)},
    {"extensionPaths", false, into(&StartAccountRequest::extension_paths, json::read_string_list)},
    {"headless", false, into(&StartAccountRequest::headless, json::read_bool)},
}};

// Elements from this position on may be left off the end of the array form.
constexpr std::size_t kRequiredRequestElements = 12;
// Positions before this one take their defaults when the array is shorter.
constexpr std::size_t kLeadingDefaultElements = 2;

// Only the exact texts "direct" and "proxy" pass; the answer is true for a proxy.
Read<bool> read_mode_is_proxy(const Json& value) {
  if (!value.is_string()) return std::unexpected(json::invalid_type(value, "variant identifier"));
  const auto& text = value.get_ref<const std::string&>();
  if (text == kConnectionModes[0]) return false;
  if (text == kConnectionModes[1]) return true;
  return std::unexpected(json::unknown_variant(text, kConnectionModes));
}

Read<ConnectionConfig> read_connection_object(const Json& object) {
  auto mode = object.find("mode");
  // The mode is checked before any other key, so {"port":"x"} reports the missing mode, not the
  // bad port.
  if (mode == object.end()) return std::unexpected(json::missing_field("mode"));
  auto is_proxy = read_mode_is_proxy(*mode);
  if (!is_proxy) return std::unexpected(is_proxy.error());
  // A direct connection ignores every other key, whatever its value.
  if (!*is_proxy) return DirectConnection{};
  // The proxy fields come from the same object; its "mode" key is not in the table and is skipped.
  auto proxy = detail::read_object_form<ProxyConnection>(object, kProxyFields);
  if (!proxy) return std::unexpected(proxy.error());
  return *proxy;
}

Read<ConnectionConfig> read_connection_array(const Json& array) {
  if (array.empty()) return std::unexpected(json::missing_field("mode"));
  auto is_proxy = read_mode_is_proxy(array[0]);
  if (!is_proxy) return std::unexpected(is_proxy.error());
  if (!*is_proxy) return DirectConnection{};
  // The elements after the mode are copied into an array of their own so that their indexes line
  // up with kProxyFields.
  const std::size_t given = array.size() - 1;
  Json fields(Json::value_t::array);
  for (std::size_t i = 1; i < array.size(); ++i) fields.push_back(array[i]);
  ProxyConnection proxy;
  if (auto error =
          detail::read_elements<ProxyConnection>(proxy, fields, kProxyFields, std::min(given, kProxyFields.size())))
    return std::unexpected(*error);
  // The length is checked only after the present elements are read:
  // ["proxy","p",3,"http","h",8080] reads its five elements fine, then reports invalid length 5.
  if (given < kProxyFields.size())
    return std::unexpected(json::invalid_length(given, "struct variant ConnectionConfig::Proxy with 7 elements"));
  if (given > kProxyFields.size()) return std::unexpected(json::invalid_length(given, "7 elements in sequence"));
  return proxy;
}

}  // namespace

// The enum value indexes the name array, so it must be one of the declared values.
std::string_view to_string(EnvironmentOs os) { return kEnvironmentOses[static_cast<std::size_t>(os)]; }
std::string_view to_string(UserDataMode mode) { return kUserDataModes[static_cast<std::size_t>(mode)]; }

Read<UserDataMode> read_user_data_mode(const Json& value) {
  return read_unit_enum<UserDataMode>(value, kUserDataModes);
}

Read<EnvironmentOs> read_environment_os(const Json& value) {
  return read_unit_enum<EnvironmentOs>(value, kEnvironmentOses);
}

Read<ConnectionConfig> read_connection(const Json& value) {
  if (value.is_object()) return read_connection_object(value);
  if (value.is_array()) return read_connection_array(value);
  return std::unexpected(json::invalid_type(value, "internally tagged enum ConnectionConfig"));
}

Read<LeaseBinding> read_lease(const Json& value) {
  if (value.is_object()) return detail::read_object_form<LeaseBinding>(value, kLeaseFields);
  if (!value.is_array()) return std::unexpected(json::invalid_type(value, "struct LeaseBinding"));
  LeaseBinding lease;
  const std::size_t given = value.size();
  if (auto error =
          detail::read_elements<LeaseBinding>(lease, value, kLeaseFields, std::min(given, kLeaseFields.size())))
    return std::unexpected(*error);
  // A short array is still read element by element first, so ["l",1] reports the integer rather
  // than the length.
  if (given < kLeaseFields.size())
    return std::unexpected(json::invalid_length(given, "struct LeaseBinding with 4 elements"));
  if (given > kLeaseFields.size()) return std::unexpected(json::invalid_length(given, "fewer elements in array"));
  return lease;
}

Read<StartAccountRequest> read_start_request(const Json& value) {
  if (value.is_object()) return detail::read_object_form<StartAccountRequest>(value, kRequestFields);
  if (!value.is_array()) return std::unexpected(json::invalid_type(value, "struct StartAccountRequest"));
  StartAccountRequest request;
  const std::size_t given = value.size();
  // Fields past `given` keep StartAccountRequest's defaults, e.g. headless stays false for a
  // twelve-element array.
  if (auto error = detail::read_elements<StartAccountRequest>(request, value, kRequestFields,
                                                              std::min(given, kRequestFields.size())))
    return std::unexpected(*error);
  // Fewer than twelve elements is an error, and the reported length is never below
  // kLeadingDefaultElements: [] and [null] both report invalid length 2, while an eleven-element
  // array reports 11.
  if (given < kRequiredRequestElements) {
    return std::unexpected(
        json::invalid_length(std::max(given, kLeadingDefaultElements), "struct StartAccountRequest with 17 elements"));
  }
  if (given > kRequestFields.size()) return std::unexpected(json::invalid_length(given, "fewer elements in array"));
  return request;
}

}  // namespace browser_protocol
