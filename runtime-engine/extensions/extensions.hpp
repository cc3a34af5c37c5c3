// The organisation's browser extensions as unpacked folders: each package is
// downloaded once, checked against its SHA-256 digest and size, unpacked into
// a staging folder and published by a rename into the package store, in a
// folder named by its digest.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "common/async/runtime.hpp"
#include "common/http/http_client.hpp"
#include "common/json/json_read.hpp"
#include "runtime-engine/extensions/package_record.hpp"

namespace runtime_engine::extensions {

// Makes every package available below `store` and answers their folders
// (canonical absolute paths) in order, or the message shown to the user.
// Packages already published are not downloaded again.
boost::asio::awaitable<std::expected<std::vector<std::filesystem::path>, std::string>> prepare_browser_extensions(
    common::Runtime& runtime, const std::filesystem::path& store, const std::vector<BrowserExtensionPackage>& packages);

// Downloads one package and checks its size and digest.
boost::asio::awaitable<std::expected<std::string, std::string>> download(common::http::Client& client,
                                                                         const BrowserExtensionPackage& package);

// Unpacks `bytes` into a staging folder of `store` and renames it to `target`.
// Blocking file work; the staging folder never outlives the call.
std::expected<void, std::string> publish(const std::filesystem::path& store, const std::filesystem::path& target,
                                         std::string_view bytes);

// Unpacks a package (a gzip-compressed tar of regular files) into `staging`.
std::expected<void, std::string> extract(std::string_view bytes, const std::filesystem::path& staging);

}  // namespace runtime_engine::extensions
