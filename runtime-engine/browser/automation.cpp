/*
 * Sets up browser automation for one session. The text after a fixed prefix of the bootstrap URL
 * is taken as the nonce, one browser kind is refused, and the installed extension is located. A
 * private per-session copy of the extension is written; its manifest version comes from the clock
 * and the nonce's SHA-256, its service worker name from that SHA-256, and the worker is prefixed
 * with the nonce as a global. A native messaging host manifest then goes under the user data
 * folder, naming the resolved host binary and allowing only the extension's origin. Sources are
 * chosen in one order throughout: environment variable, then installed paths, then development
 * defaults.
 */
#include "runtime-engine/browser/automation.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "common/digest.hpp"
#include "common/io/files.hpp"
#include "common/json/json_write.hpp"
#include "common/utf8.hpp"
#include "runtime-engine/browser/automation_build.hpp"

namespace runtime_engine::browser {

namespace {

using nlohmann::json;

// The extension files copied into every session copy, in this order.
constexpr std::string_view kCopyList[] = {
    "locator.js",
    "recording.js",
    "recording-background.js",
    "browser-control.js",
    "browser-page.js",
    "script-control.js",
    "content-collection.js",
    "javascript-step.js",
    "media-background.js",
    "media-content.js",
    "media-page.js",
    "media-picker.html",
    "media-picker.js",
    "media-common.js",
    "media.css",
    "media-settings.html",
    "media-settings.js",
};

// Every error here is reported as a launch failure.
RuntimeError failed(std::string detail) { return RuntimeError::launch_failed(std::move(detail)); }
RuntimeError system_failure(const std::error_code& error) { return failed(common::files::error_text(error)); }

// An unset variable gives nullopt; a variable set to an empty value gives an empty string.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// Creates `folder` (parents as usual) readable by the owner only; an existing
// folder is narrowed to the owner too.
std::expected<void, std::error_code> create_private_folder(const std::filesystem::path& folder) {
  if (auto parent = folder.parent_path(); !parent.empty()) {
    if (auto created = common::files::create_folders(parent); !created) return created;
  }
  // The 0700 passed to mkdir is still narrowed by the umask; an existing folder keeps its contents
  // but is set to 0700 with chmod.
  if (::mkdir(folder.c_str(), 0700) != 0) {
    if (errno != EEXIST) return std::unexpected(std::error_code(errno, std::generic_category()));
    if (::chmod(folder.c_str(), 0700) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  }
  return {};
}

}  // namespace

std::string bootstrap_prefix() { return fmt::format("chrome-extension://{}/bootstrap.html#", kAutomationExtensionId); }

std::expected<std::string, RuntimeError> bootstrap_nonce(std::string_view bootstrap_url) {
  const std::string prefix = bootstrap_prefix();
  // The URL must be longer than the prefix, so an empty nonce is rejected; the nonce is everything
  // after the '#'.
  if (bootstrap_url.size() <= prefix.size() || bootstrap_url.substr(0, prefix.size()) != prefix) {
    return std::unexpected(failed("invalid automation bootstrap URL"));
  }
  return std::string(bootstrap_url.substr(prefix.size()));
}

std::expected<std::filesystem::path, RuntimeError> extension_source_folder(
    const std::optional<AutomationPaths>& paths) {
  std::filesystem::path folder;
  // An environment override wins over the installed paths, which win over the development folder.
  if (auto value = environment("OSTRELIN_AUTOMATION_EXTENSION_PATH")) {
    folder = *value;
  } else if (paths) {
    folder = paths->extension_folder;
  } else {
    folder = std::filesystem::path(kDevelopmentExtensionFolder);
  }
  std::error_code error;
  // The folder counts as installed only if it holds a regular manifest.json; an error during the
  // check also reads as not installed.
  if (!std::filesystem::is_regular_file(folder / "manifest.json", error)) {
    return std::unexpected(failed("automation extension is not installed"));
  }
  return folder;
}

std::string service_worker_name(std::string_view nonce) {
  // The name depends only on the nonce, with 64 hex digits between the prefix and the suffix.
  return "service-worker-" + common::digest::sha256_hex(nonce) + ".js";
}

std::expected<json, RuntimeError> session_manifest(json manifest, std::string_view nonce, std::uint64_t epoch_seconds) {
  if (!manifest.is_object()) return std::unexpected(failed("automation extension manifest is not a JSON object"));
  // operator[] inserts a null member when there is none, and that null is then replaced by an
  // empty object.
  json& background = manifest["background"];
  if (background.is_null()) background = json::object();
  if (!background.is_object()) {
    return std::unexpected(failed("automation extension manifest has no background object"));
  }
  // The digest's first two bytes as one big-endian number.
  const auto digest_head = std::stoul(common::digest::sha256_hex(nonce).substr(0, 4), nullptr, 16);
  background["service_worker"] = service_worker_name(nonce);
  // Each of the last three parts stays within 0 to 65535. For epoch 65537 and a digest starting
  // "00ff", the version is 1.1.1.255.
  manifest["version"] = fmt::format("1.{}.{}.{}", (epoch_seconds >> 16) % 65536, epoch_seconds % 65536, digest_head);
  return manifest;
}

std::expected<std::filesystem::path, RuntimeError> prepare_session_extension(const std::filesystem::path& source,
                                                                             std::string_view cache_path,
                                                                             std::string_view nonce) {
  // The copy lives in the request's cache folder; files already there from an earlier session are
  // overwritten.
  const auto copy = std::filesystem::path(cache_path) / "automation-extension";
  if (auto created = create_private_folder(copy); !created) return std::unexpected(system_failure(created.error()));

  auto manifest_text = common::files::read_file(source / "manifest.json");
  if (!manifest_text) return std::unexpected(system_failure(manifest_text.error()));
  json source_manifest;
  try {
    source_manifest = json::parse(*manifest_text);
  } catch (const json::exception& error) {
    return std::unexpected(failed(error.what()));
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // A clock before the epoch is refused, since the version parts need a non-negative count of
  // seconds.
  if (now.count() < 0) return std::unexpected(failed("second time provided was later than self"));
  const auto seconds = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  auto manifest = session_manifest(std::move(source_manifest), nonce, seconds);
  if (!manifest) return std::unexpected(manifest.error());
  if (auto written = common::files::write_file(copy / "manifest.json", common::json::write_compact(*manifest),
                                               common::files::Access::owner);
      !written) {
    return std::unexpected(system_failure(written.error()));
  }

  // The listed files are copied in order, and the first failing copy stops the preparation.
  for (std::string_view name : kCopyList) {
    std::error_code error;
    std::filesystem::copy_file(source / name, copy / name, std::filesystem::copy_options::overwrite_existing, error);
    if (error) return std::unexpected(system_failure(error));
  }

  auto worker = common::files::read_file(source / "service-worker.js");
  if (!worker) return std::unexpected(system_failure(worker.error()));
  // The worker must be valid UTF-8 because it is joined to a generated JavaScript line.
  if (!common::text::is_valid_utf8(*worker)) return std::unexpected(failed(std::string(common::text::kInvalidUtf8)));
  // write_compact turns the nonce into a JSON string literal, quotes and escapes included, which
  // the worker reads as a JavaScript string.
  std::string content =
      "globalThis.ostrelinPairingNonce = " + common::json::write_compact(json(std::string(nonce))) + ";\n" + *worker;
  if (auto written =
          common::files::write_file(copy / service_worker_name(nonce), content, common::files::Access::owner);
      !written) {
    return std::unexpected(system_failure(written.error()));
  }

  std::error_code error;
  // Returns the copy folder with links and relative parts resolved; this fails if the folder is
  // gone.
  auto canonical = std::filesystem::canonical(copy, error);
  if (error) return std::unexpected(system_failure(error));
  return canonical;
}

std::expected<void, RuntimeError> prepare_automation_native_host(std::string_view user_data_path,
                                                                 const std::optional<AutomationPaths>& paths) {
  std::filesystem::path host;
  if (auto value = environment("OSTRELIN_AUTOMATION_NATIVE_HOST_PATH")) {
    host = *value;
  } else if (paths) {
    host = paths->native_host;
  } else {
    host = std::filesystem::path(kDevelopmentNativeHost);
  }
  std::error_code error;
  // canonical requires the host to exist; an empty path is refused without calling it.
  auto canonical = host.empty() ? std::filesystem::path() : std::filesystem::canonical(host, error);
  if (host.empty() || error) return std::unexpected(failed("automation native messaging host is not installed"));

  const auto folder = std::filesystem::path(user_data_path) / "NativeMessagingHosts";
  if (auto created = common::files::create_folders(folder); !created) {
    return std::unexpected(system_failure(created.error()));
  }
  // Only the automation extension's origin may start the host; path is the canonical host binary,
  // and messages pass over stdio.
  json manifest = {
      {"allowed_origins", json::array({fmt::format("chrome-extension://{}/", kAutomationExtensionId)})},
      {"description", "Ostrelin automation bridge"},
      {"name", kNativeHostName},
      {"path", canonical.string()},
      {"type", "stdio"},
  };
  if (auto written = common::files::write_file(folder / (std::string(kNativeHostName) + ".json"),
                                               common::json::write_compact(manifest), common::files::Access::owner);
      !written) {
    return std::unexpected(system_failure(written.error()));
  }
  return {};
}

std::expected<std::filesystem::path, RuntimeError> prepare_automation(
    const browser_protocol::StartAccountRequest& request, std::string_view browser_path,
    const std::optional<AutomationPaths>& paths) {
  // Expects the request to carry a bootstrap URL, since the optional is dereferenced without a
  // check.
  auto nonce = bootstrap_nonce(*request.automation_bootstrap_url);
  if (!nonce) return std::unexpected(nonce.error());
  // A malformed URL fails first; this browser kind is then refused before any file is located or
  // written.
  if (is_google_chrome(browser_path)) return std::unexpected(failed(std::string(kChromeRefusal)));
  auto source = extension_source_folder(paths);
  if (!source) return std::unexpected(source.error());
  auto copy = prepare_session_extension(*source, request.cache_path, *nonce);
  if (!copy) return std::unexpected(copy.error());
  // The host manifest is written after the extension copy, so a failure here leaves the copy in
  // place.
  if (auto host = prepare_automation_native_host(request.user_data_path, paths); !host) {
    return std::unexpected(host.error());
  }
  return copy;
}

}  // namespace runtime_engine::browser
