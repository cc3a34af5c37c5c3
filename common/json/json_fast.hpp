// JSON reading and compact writing for bulk traffic (relay lines, upload
// assets): the same values and bytes as nlohmann's `parse` and a compact
// `dump`, at a small fraction of the time on long strings.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/json/json_limits.hpp"

namespace common::json {

// Parses exactly one JSON text (white space around it allowed, nested at
// most kMaxJsonDepth deep) as nlohmann would: UTF-8 checked, the last of
// repeated keys wins, integers that fit in 64 bits stay integers, every other
// number becomes the nearest double.
// Error: "{reason} at byte {offset}".
std::expected<nlohmann::json, std::string> parse_fast(std::string_view text);

// The compact text of `value`, byte for byte what `write_compact` gives.
std::string write_compact_fast(const nlohmann::json& value);

}  // namespace common::json
