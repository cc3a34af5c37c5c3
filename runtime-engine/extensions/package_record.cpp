/*
 * Reads extension package records from JSON through one field table. A record is either an object
 * keyed by the table's names or an array that gives the four fields in the table's order.
 * read_packages applies read_package to each element in turn and stops at the first failure,
 * returning no partial list.
 */
#include "runtime-engine/extensions/package_record.hpp"

#include <algorithm>
#include <array>

#include "browser-protocol/field_table.hpp"

namespace runtime_engine::extensions {

namespace {

namespace json = common::json;
using browser_protocol::detail::Field;
using browser_protocol::detail::into;

// This order is also the order of the array form; all four fields are required.
const std::array<Field<BrowserExtensionPackage>, 4> kPackageFields{{
    {"name", true, into(&BrowserExtensionPackage::name, json::read_string)},
    {"sha256", true, into(&BrowserExtensionPackage::sha256, json::read_string)},
    {"sizeBytes", true, into(&BrowserExtensionPackage::size_bytes, json::read_u64)},
    {"downloadUrl", true, into(&BrowserExtensionPackage::download_url, json::read_string)},
}};

}  // namespace

common::json::Read<BrowserExtensionPackage> read_package(const common::json::Json& value) {
  if (value.is_object())
    return browser_protocol::detail::read_object_form<BrowserExtensionPackage>(value, kPackageFields);
  if (!value.is_array()) return std::unexpected(json::invalid_type(value, "struct BrowserExtensionPackage"));
  BrowserExtensionPackage package;
  const std::size_t given = value.size();
  // The present elements are read before the count is judged, so an element's own error comes
  // first. Three valid elements fail on length; five elements have their first four read, then
  // fail on length.
  if (auto error = browser_protocol::detail::read_elements<BrowserExtensionPackage>(
          package, value, kPackageFields, std::min(given, kPackageFields.size())))
    return std::unexpected(*error);
  if (given < kPackageFields.size())
    return std::unexpected(json::invalid_length(given, "struct BrowserExtensionPackage with 4 elements"));
  if (given > kPackageFields.size()) return std::unexpected(json::invalid_length(given, "fewer elements in array"));
  return package;
}

common::json::Read<std::vector<BrowserExtensionPackage>> read_packages(const common::json::Json& value) {
  if (!value.is_array()) return std::unexpected(json::invalid_type(value, "a sequence"));
  std::vector<BrowserExtensionPackage> packages;
  for (const auto& element : value) {
    auto package = read_package(element);
    if (!package) return std::unexpected(package.error());
    packages.push_back(std::move(*package));
  }
  return packages;
}

}  // namespace runtime_engine::extensions
