// Compact and indented JSON writers.
//
// `nlohmann::json` objects keep their members in ascending byte order of the
// keys, which is the order every document built as a value is written in;
// `nlohmann::ordered_json` keeps the declared order of a record. Invalid UTF-8
// inside a string is written as U+FFFD instead of failing the whole document.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace common::json {

using OrderedJson = nlohmann::ordered_json;

std::string write_compact(const nlohmann::json& value);
std::string write_compact(const OrderedJson& value);
// Indented by `indent` spaces, members on their own lines.
std::string write_indented(const nlohmann::json& value, int indent = 2);
std::string write_indented(const OrderedJson& value, int indent = 2);

}  // namespace common::json
