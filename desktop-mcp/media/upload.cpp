#include "desktop-mcp/media/upload.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/async/runtime.hpp"
#include "common/http/http_address.hpp"
#include "common/json/json_limits.hpp"
#include "common/url/url.hpp"
#include "common/utf8.hpp"
#include "common/uuid.hpp"
#include "desktop-mcp/media/media_type.hpp"

namespace desktop_mcp::media {

namespace {

namespace asio = boost::asio;
using Answer = std::expected<nlohmann::ordered_json, std::string>;

constexpr std::uint64_t kMaxFileBytes = 104'857'600;
constexpr std::uint64_t kMaxImageBytes = 20'971'520;
constexpr std::size_t kSampleBytes = 512;
constexpr std::size_t kMaxNameCharacters = 200;

constexpr std::string_view kInactive = "连接已撤销或登录状态已变化";
constexpr std::string_view kNotAbsolute = "请提供 Ostrelin 所在电脑上的文件绝对路径";
constexpr std::string_view kBadName = "文件名无效或超过 200 字";
constexpr std::string_view kUnreadable = "无法读取上传文件";
constexpr std::string_view kNotRegular = "仅支持普通图片或视频文件，不支持目录和符号链接";
constexpr std::string_view kCannotOpen = "无法打开上传文件";
constexpr std::string_view kNoInfo = "无法读取上传文件信息";
constexpr std::string_view kBadSize = "文件必须非空且不超过 100 MiB";
constexpr std::string_view kNoHeader = "无法读取文件头";
constexpr std::string_view kUnsupported = "仅支持 JPEG、PNG、GIF、WebP、MP4、MOV 和 WebM 图片或视频";
constexpr std::string_view kImageTooLarge = "单张图片不能超过 20 MiB";
constexpr std::string_view kBadAddress = "内容服务地址无效";
constexpr std::string_view kNoClient = "无法建立上传连接";
constexpr std::string_view kStopped =
    "上传已停止：连接已撤销、登录状态已变化或请求已超时；结果可能未知，请勿自动重复上传";
constexpr std::string_view kInterrupted = "上传中断或超时，结果未知，请先检查内容库，勿自动重复上传";
// The service answers with a small record; a larger answer is refused unread.
constexpr std::uint64_t kAnswerLimit = 1 << 20;
constexpr std::string_view kInvalidAnswer = "上传响应无效，结果未知，请勿自动重复上传";
constexpr std::string_view kMissingId = "上传响应缺少有效媒体 ID";
constexpr std::string_view kFailed = "媒体上传失败";

std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

// An open descriptor, closed with its owner.
class OpenFile {
 public:
  OpenFile() = default;
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(OpenFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OpenFile& operator=(OpenFile&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

struct CheckedFile {
  OpenFile file;
  std::uint64_t size = 0;
  MediaType type{"", MediaKind::image};
  std::string name;
};

// The last component of a path; "." components do not count and ".." is no
// file name.
std::optional<std::string_view> file_name(std::string_view path) {
  std::optional<std::string_view> last;
  while (!path.empty()) {
    auto slash = path.find('/');
    auto part = path.substr(0, slash);
    if (!part.empty() && part != ".") last = part;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  if (last == "..") return std::nullopt;
  return last;
}

// Unicode scalar values of valid UTF-8.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// Reads exactly `count` bytes from the start, or fails.
std::optional<std::string> read_start(int fd, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

// The checks of the file, from its path to its opened, recognised content
// (blocking file work).
std::expected<CheckedFile, std::string> check_file(const std::string& path) {
  if (!path.starts_with('/')) return fail(kNotAbsolute);
  auto name = file_name(path);
  if (!name || name->empty() || !common::text::is_valid_utf8(*name) || characters(*name) > kMaxNameCharacters) {
    return fail(kBadName);
  }
  // A path with a NUL byte names no file (the system would see a shorter one).
  if (path.find('\0') != std::string::npos) return fail(kUnreadable);
  struct stat seen {};
  if (::lstat(path.c_str(), &seen) != 0) return fail(kUnreadable);
  if (!S_ISREG(seen.st_mode)) return fail(kNotRegular);
  // Never through a symbolic link, and without waiting on a pipe put there
  // since: what was opened is checked again below.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(kCannotOpen);
  OpenFile file(fd);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return fail(kNoInfo);
  const auto size = static_cast<std::uint64_t>(opened.st_size);
  if (!S_ISREG(opened.st_mode) || opened.st_size < 1 || size > kMaxFileBytes) return fail(kBadSize);
  auto sample = read_start(fd, static_cast<std::size_t>(std::min<std::uint64_t>(size, kSampleBytes)));
  if (!sample) return fail(kNoHeader);
  auto type = media_type(*sample);
  if (!type) return fail(kUnsupported);
  if (type->kind == MediaKind::image && size > kMaxImageBytes) return fail(kImageTooLarge);
  if (::lseek(fd, 0, SEEK_SET) != 0) return fail(kUnreadable);
  return CheckedFile{std::move(file), size, *type, std::string(*name)};
}

// The service's upload address: the base's path without trailing slashes,
// then "/content-media". Plain http only to this machine, so the token never
// travels unencrypted.
std::expected<std::string, std::string> upload_address(std::string_view base) {
  auto url = common::url::parse(base);
  if (!url || (url->scheme != "http" && url->scheme != "https") || url->has_credentials() || url->query ||
      url->fragment || !common::http::transport_allowed(*url, common::http::PlainHttp::loopback_only)) {
    return fail(kBadAddress);
  }
  std::string path = url->path;
  while (path.ends_with('/')) path.pop_back();
  url->path = path + "/content-media";
  return url->href();
}

// Returns once the probe says the request is no longer active, asking it every
// `interval`.
asio::awaitable<void> until_inactive(const ActiveProbe& active, std::chrono::milliseconds interval) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    timer.expires_after(interval);
    co_await timer.async_wait(asio::use_awaitable);
    if (!active()) co_return;
  }
}

}  // namespace

Answer judge_upload_answer(const common::http::Result& result) {
  if (!result) return fail(result.error().answer_started ? kInvalidAnswer : kInterrupted);
  auto parsed = common::json::parse_limited<nlohmann::ordered_json>(result->body);
  if (!parsed) return fail(kInvalidAnswer);
  auto& answer = *parsed;
  if (result->success()) {
    auto id = answer.is_object() ? answer.find("id") : answer.end();
    if (id == answer.end() || !id->is_string() || !common::parse_uuid(id->get_ref<const std::string&>())) {
      return fail(kMissingId);
    }
    return std::move(answer);
  }
  if (answer.is_object()) {
    auto message = answer.find("message");
    if (message != answer.end() && message->is_string()) return fail(message->get_ref<const std::string&>());
  }
  return fail(kFailed);
}

asio::awaitable<Answer> upload_media(common::Runtime& runtime, const std::string& file_path,
                                     const std::string& api_base_url, const std::string& token,
                                     const std::expected<common::http::Settings, std::string>& client,
                                     const ActiveProbe& active, const UploadLimits& limits) {
  using namespace asio::experimental::awaitable_operators;
  if (!active()) co_return fail(kInactive);
  auto check = [&file_path] { return check_file(file_path); };
  auto checked = co_await runtime.blocking(check);
  if (!checked) co_return std::unexpected(std::move(checked.error()));
  auto address = upload_address(api_base_url);
  if (!address) co_return std::unexpected(std::move(address.error()));
  if (!client) co_return fail(kNoClient);

  common::http::Settings settings = *client;
  settings.max_redirects = 0;
  settings.total_timeout = limits.exchange;
  common::http::Client http(runtime, std::move(settings));
  common::http::Request request;
  request.method = "POST";
  request.url = std::move(*address);
  request.bearer_token = token;
  request.max_body_bytes = kAnswerLimit;
  common::http::Part part{"file", checked->name, std::string(checked->type.mime),
                          common::http::FileSlice{checked->file.fd(), checked->size}};
  request.body = common::http::Multipart{{std::move(part)}};
  if (!active()) co_return fail(kInactive);

  // The transfer runs until it ends or the watcher sees the request inactive;
  // then the transfer is cancelled and its connection closed.
  auto sending = http.send(std::move(request));
  auto watching = until_inactive(active, limits.probe_interval);
  auto race = std::move(sending) || std::move(watching);
  auto outcome = co_await std::move(race);
  if (outcome.index() == 1) co_return fail(kStopped);
  co_return judge_upload_answer(std::get<0>(outcome));
}

}  // namespace desktop_mcp::media
