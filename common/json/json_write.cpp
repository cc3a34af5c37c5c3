/*
 * Writes nlohmann values as compact or indented text through one dump call: an indent of -1 means
 * compact, non-ASCII stays as UTF-8, and invalid UTF-8 is replaced rather than thrown on.
 */
#include "common/json/json_write.hpp"

namespace common::json {

namespace {
template <class J>
std::string dump(const J& value, int indent) {
  return value.dump(indent, ' ', false, J::error_handler_t::replace);
}
}  // namespace

std::string write_compact(const nlohmann::json& value) { return dump(value, -1); }
std::string write_compact(const OrderedJson& value) { return dump(value, -1); }
std::string write_indented(const nlohmann::json& value, int indent) { return dump(value, indent); }
std::string write_indented(const OrderedJson& value, int indent) { return dump(value, indent); }

}  // namespace common::json
