// The fingerprint profile document: what the pinned browser build presents to
// web pages, generated from the start request alone.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "browser-protocol/records.hpp"

namespace runtime_engine::browser {

// The document for `request` and the browser's major version. Objects keep
// their members in ascending key order. Cannot fail.
nlohmann::json browser_fingerprint_for_major(const browser_protocol::StartAccountRequest& request, std::uint32_t major);

// The request's seed: "fingerprintSeed" when present and not empty, else the
// SHA-256 hex digest of accountId, one zero byte and fingerprintDigest.
std::string fingerprint_seed(const browser_protocol::StartAccountRequest& request);

}  // namespace runtime_engine::browser
