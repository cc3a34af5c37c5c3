/*
 * Makes extension packages available as unpacked folders in a store, with one folder per package
 * named by its digest. prepare_browser_extensions handles the packages in order. For each package
 * whose folder lacks a manifest, it removes any non-folder at that place, downloads the package
 * with a client it builds on first need, and runs publish on the runtime's blocking pool. publish
 * unpacks into a fresh staging folder, requires a manifest, renames the folder into place and then
 * deletes whatever staging remains. Unpacking streams the bytes through a budgeted gunzip and a
 * tar reader, and it writes only regular files with plain relative names below a directory
 * descriptor. Every failure is a text that the caller prefixes with the package's name.
 */
#include "runtime-engine/extensions/extensions.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include <fmt/format.h>

#include "common/digest.hpp"
#include "common/http/http_status.hpp"
#include "common/http/transport.hpp"
#include "common/io/files.hpp"
#include "common/url/url.hpp"
#include "common/utf8.hpp"
#include "runtime-engine/user-data/archive/tar_stream.hpp"

namespace runtime_engine::extensions {

namespace {

namespace fs = std::filesystem;
namespace json = common::json;

// 64 MiB (64 × 1'048'576) is the largest download accepted.
constexpr std::uint64_t kMaxPackageBytes = 67'108'864;
constexpr std::uint64_t kMaxUnpackedBytes = 268'435'456;
constexpr std::uint64_t kDecompressionBudget = kMaxUnpackedBytes + 1;
constexpr std::size_t kMaxEntries = 10'000;
constexpr auto kRequestLimit = std::chrono::seconds(120);
constexpr int kMaxRedirects = 10;
constexpr std::string_view kBadEntry = "插件包路径或类型无效";

// Only lower-case digits pass, so "ABC…" fails. The digest later becomes a path component, and
// this check keeps slashes and dots out of it.
bool valid_digest(std::string_view digest) {
  return digest.size() == 64 && digest.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Plain name components only: no empty, "." or ".." piece, no NUL, ':' or '\'.
bool safe_entry_path(std::string_view path) {
  // The view is given an explicit length of 3 so that the NUL byte is part of the set searched.
  if (path.empty() || path.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    auto slash = path.find('/', start);
    auto piece = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // An empty piece rejects a leading slash ("/etc"), a trailing slash ("a/") and a doubled slash
    // ("a//b").
    if (piece.empty() || piece == "." || piece == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// A package folder as the unpacking leaves it: a folder of its own (never a
// link to one) that holds a regular "manifest.json".
bool has_manifest(const fs::path& folder) {
  std::error_code error;
  // symlink_status does not follow links, so a linked folder or a linked manifest fails the check.
  // A lookup error yields a type other than directory or regular, which also fails it.
  return fs::symlink_status(folder, error).type() == fs::file_type::directory &&
         fs::symlink_status(folder / "manifest.json", error).type() == fs::file_type::regular;
}

// Whatever stands at a package's place in the store and is not a folder (a
// link, a file) is removed, so the package is downloaded, checked and
// unpacked there instead of taken on trust.
std::expected<void, std::string> clear_place(const fs::path& target) {
  std::error_code error;
  const auto type = fs::symlink_status(target, error).type();
  // A folder is left in place; if it has no manifest, the later rename onto it decides.
  if (type == fs::file_type::not_found || type == fs::file_type::directory) return {};
  // remove answering false with no error means nothing was there any more, which counts as
  // success.
  if (!fs::remove(target, error) && error) return std::unexpected(common::files::error_text(error));
  return {};
}

std::string staging_name() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock before the epoch gives 0 rather than a negative count. A leading dot keeps the name
  // apart from every digest folder.
  auto nanos = since_epoch.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return fmt::format(".staging-{}-{}", ::getpid(), nanos);
}

std::expected<void, std::string> extract_entries(tar_stream::StreamReader& reader, int root,
                                                 tar_stream::WritebackAhead& written) {
  tar_stream::FolderChain folders(root);
  std::uint64_t total = 0;
  // index is zero-based, so the 10,001st entry fails at index 10'000.
  for (std::size_t index = 0;; ++index) {
    auto entry = tar_stream::next_entry(reader, tar_stream::ExtendedRecords::gnu_and_pax);
    if (!entry) return std::unexpected(entry.error());
    // An empty optional is the archive's end, and it ends extraction with success.
    if (!*entry) return {};
    const auto& header = **entry;
    if (!common::text::is_valid_utf8(header.name)) return std::unexpected(std::string("插件包路径不是有效文本"));
    if (index >= kMaxEntries || !user_data::tar::is_regular(header.type) || !safe_entry_path(header.name))
      return std::unexpected(std::string(kBadEntry));
    // Comparing against the remaining room avoids overflow, because total never exceeds the limit.
    // For example, with 200 MiB taken, an entry of 100 MiB fails since 56 MiB remain.
    if (header.size > kMaxUnpackedBytes - total) return std::unexpected(std::string("插件解压大小超过限制"));
    total += header.size;

    auto folder = folders.parent_of(header.name);
    if (!folder) return std::unexpected(folder.error());
    // When there is no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole name is
    // used.
    const std::string name = header.name.substr(header.name.rfind('/') + 1);
    auto copied = tar_stream::unpack_file(reader, *folder, name, header.size, 0600, written);
    if (!copied) return std::unexpected(copied.error());
    if (*copied != header.size) return std::unexpected(std::string("插件文件大小校验失败"));
    // Skips the padding that follows the data so that the reader stands at the next header.
    if (auto skipped = reader.skip(user_data::tar::padding(header.size)); !skipped)
      return std::unexpected(skipped.error());
  }
}

}  // namespace

boost::asio::awaitable<std::expected<std::string, std::string>> download(common::http::Client& client,
                                                                         const BrowserExtensionPackage& package) {
  // A size of zero or above 64 MiB fails before any network use.
  if (package.size_bytes < 1 || package.size_bytes > kMaxPackageBytes)
    co_return std::unexpected(std::string("插件包大小无效"));
  auto url = common::url::parse(package.download_url);
  if (!url || (url->scheme != "https" && url->scheme != "http")) co_return std::unexpected(std::string("下载地址无效"));

  auto request = common::http::Request::get(url->href());
  // A body larger than the package is cut off while it arrives.
  request.max_body_bytes = package.size_bytes;
  auto answer = co_await client.send(std::move(request));
  if (!answer) {
    const auto& error = answer.error();
    // A non-2xx status is reported first, so an oversized error page shows its status rather than
    // a size mismatch.
    if (error.answer_started && (error.status < 200 || error.status > 299))
      co_return std::unexpected(fmt::format("下载失败（{}）", common::http::status_line(error.status)));
    if (error.kind == common::http::ErrorKind::body_too_large)
      co_return std::unexpected(std::string("插件包大小不一致"));
    co_return std::unexpected(fmt::format("下载失败：{}", error.text()));
  }
  if (!answer->success())
    co_return std::unexpected(fmt::format("下载失败（{}）", common::http::status_line(answer->status)));
  // The size must match exactly and the hex digest must match as a string. A short body fails
  // here.
  if (answer->body.size() != package.size_bytes || common::digest::sha256_hex(answer->body) != package.sha256)
    co_return std::unexpected(std::string("插件包校验失败"));
  co_return std::move(answer->body);
}

std::expected<void, std::string> extract(std::string_view bytes, const fs::path& staging) {
  const int root = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (root < 0) return std::unexpected(tar_stream::last_error_text());
  tar_stream::BudgetedGunzip stream(bytes, kDecompressionBudget);
  tar_stream::StreamReader reader(stream);
  tar_stream::WritebackAhead written;
  auto extracted = extract_entries(reader, root, written);
  ::close(root);
  // written.finish is reached only after every entry has been unpacked.
  if (!extracted) return extracted;
  return written.finish();
}

std::expected<void, std::string> publish(const fs::path& store, const fs::path& target, std::string_view bytes) {
  if (auto made = common::files::create_folders(store); !made)
    return std::unexpected(common::files::error_text(made.error()));
  const fs::path staging = store / staging_name();
  // The folder is private (0700). EEXIST gets a message of its own because the staging name may
  // repeat.
  if (::mkdir(staging.c_str(), 0700) != 0) {
    return std::unexpected(errno == EEXIST ? std::string("staging folder exists already")
                                           : common::files::error_text({errno, std::generic_category()}));
  }

  auto published = [&]() -> std::expected<void, std::string> {
    if (auto extracted = extract(bytes, staging); !extracted) return extracted;
    if (!has_manifest(staging)) return std::unexpected(std::string("插件包缺少 manifest.json"));
    std::error_code rename_error;
    fs::rename(staging, target, rename_error);
    // Another call may have published the same package meanwhile.
    if (rename_error && !has_manifest(target)) return std::unexpected(common::files::error_text(rename_error));
    return {};
  }();
  std::error_code ignored;
  // Removal failures are ignored; the outcome of publish is already decided.
  fs::remove_all(staging, ignored);
  return published;
}

boost::asio::awaitable<std::expected<std::vector<fs::path>, std::string>> prepare_browser_extensions(
    common::Runtime& runtime, const fs::path& store, const std::vector<BrowserExtensionPackage>& packages) {
  // The client is built only if some package needs downloading, and it is then shared by the later
  // packages.
  std::optional<common::http::Client> client;
  std::vector<fs::path> folders;
  for (const auto& package : packages) {
    auto fail = [&package](const std::string& text) {
      return std::unexpected(fmt::format("插件「{}」加载失败：{}", package.name, text));
    };
    // The digest is checked before it names a folder below the store.
    if (!valid_digest(package.sha256)) co_return fail("校验值无效");
    const fs::path target = store / package.sha256;
    // A published folder is trusted as it stands: it is neither downloaded nor checked again.
    if (!has_manifest(target)) {
      auto cleared = co_await runtime.blocking([&target] { return clear_place(target); });
      if (!cleared) co_return fail(cleared.error());
      if (!client) {
        common::http::Settings settings = common::transport::program_settings();
        settings.max_redirects = kMaxRedirects;
        settings.total_timeout = kRequestLimit;
        client.emplace(runtime, std::move(settings));
      }
      auto bytes = co_await download(*client, package);
      if (!bytes) co_return fail(bytes.error());
      auto unpack = [&store, &target, &bytes] { return publish(store, target, *bytes); };
      auto published = co_await runtime.blocking(std::move(unpack));
      if (!published) co_return fail(published.error());
    }
    std::error_code error;
    // Resolves to the absolute path. It fails if the folder has vanished since it was published. A
    // digest listed twice gives the same folder twice.
    auto canonical = fs::canonical(target, error);
    if (error) co_return fail(common::files::error_text(error));
    folders.push_back(std::move(canonical));
  }
  co_return folders;
}

}  // namespace runtime_engine::extensions
