// Uploading local media for an agent: content-based types, the checks of the
// file and the address, the service's answers, and stopping when the agent
// request ends. Against the service stand-in.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "common/digest.hpp"
#include "common/http/http_roots.hpp"
#include "common/io/files.hpp"
#include "desktop-mcp/media/media_type.hpp"
#include "desktop-mcp/media/upload.hpp"
#include "desktop-mcp/tests/agent_gateway_fixture.hpp"
#include "tests/standin-service/standin.hpp"

namespace desktop_mcp::media {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr const char* kServiceToken = "service-token";
// A sample that media_type reads as image/jpeg, as ByContent shows, followed by filler.
const std::string kJpeg = "\xFF\xD8\xFF\xE0"s + "JFIF-ish";
// A 16-byte sample that media_type reads as video/mp4, per the ByContent cases.
const std::string kMp4 = "\0\0\0\x18"s + "ftypisom" + "\0\0\0\0"s;

// Each sample is the start of a file. The near misses (one byte short, a wrong variant, a
// different RIFF form, an 11-byte sample) must give no type.
TEST(MediaType, ByContent) {
  struct Case {
    std::string sample;
    std::optional<std::string_view> mime;
  };
  const Case cases[] = {
      {"\xFF\xD8\xFF", "image/jpeg"},
      {"\xFF\xD8", std::nullopt},
      {"\x89PNG\r\n\x1A\n", "image/png"},
      {"\x89PNG\r\n\x1A", std::nullopt},
      {"GIF87a", "image/gif"},
      {"GIF89a...", "image/gif"},
      {"GIF88a", std::nullopt},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\x10\0\0\0WAVEfmt "s, std::nullopt},
      {"\0\0\0\x14"s + "ftypqt  ", "video/quicktime"},
      {"\0\0\0\x14"s + "ftypheic", "video/mp4"},
      {kMp4, "video/mp4"},
      {"\0\0\0\x14"s + "ftypiso", std::nullopt},  // 11 bytes
      {"\x1A\x45\xDF\xA3", "video/webm"},         // Matroska shares it
      {"hello world", std::nullopt},
  };
  for (const auto& c : cases) {
    auto type = media_type(c.sample);
    if (c.mime) {
      ASSERT_TRUE(type.has_value()) << *c.mime;
      EXPECT_EQ(type->mime, *c.mime);
      // The kind follows the expected MIME prefix: image/ means an image, anything else a video.
      EXPECT_EQ(type->kind, c.mime->starts_with("image/") ? MediaKind::image : MediaKind::video) << *c.mime;
    } else {
      EXPECT_FALSE(type.has_value()) << c.sample;
    }
  }
}

class MediaUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.set_data({{"token", kServiceToken}});
    common::http::Settings settings;
    settings.extra_roots_pem = *common::http::certificates_from_pem(*common::files::read_file(service_.ca_file()));
    settings.plain_http = common::http::PlainHttp::loopback_only;
    settings_ = settings;
  }

  // A file that starts with `head` and is `size` bytes long (the rest is a
  // hole or a repeated pattern).
  fs::path file(const std::string& name, const std::string& head, std::uint64_t size, bool dense = false) {
    // With dense, the bytes after head follow position mod 23. Since 4096 mod 23 is 2,
    // neighbouring 4096-byte pieces begin at different points of the pattern.
    auto path = folder_.path() / name;
    std::string content = head;
    if (dense) {
      while (content.size() < size) content += static_cast<char>('a' + content.size() % 23);
    }
    std::ofstream(path, std::ios::binary) << content;
    // Extends the file with zeros up to size, or cuts it to size when head is longer. A dense file
    // already has exactly size bytes.
    fs::resize_file(path, size);
    return path;
  }

  std::string api_base() const { return service_.https_url("/api/v1"); }

  // By default the probe always reports the request active; tests that check stopping pass their
  // own probe.
  std::expected<nlohmann::ordered_json, std::string> upload(
      const fs::path& path, const std::string& base, ActiveProbe active = [] { return true; }) {
    return test_support::run(runtime_, upload_media(runtime_, path.string(), base, kServiceToken, settings_, active));
  }

  test::Standin service_;
  test::TempFolder folder_;
  common::Runtime runtime_{2, 4};
  std::expected<common::http::Settings, std::string> settings_;
};

// The name is kept as given, but the type comes from the bytes. A base address with or without a
// trailing slash must reach the same upload path.
TEST_F(MediaUpload, StreamsTheFileWithItsContentType) {
  // Not a multiple of the 4096-byte pieces; the name says PNG, the bytes JPEG.
  auto path = file("照片.png", kJpeg, 300'001, true);
  const std::string bytes = *common::files::read_file(path);
  for (const std::string& base : {api_base(), api_base() + "/"}) {
    auto result = upload(path, base);
    ASSERT_TRUE(result.has_value()) << result.error();
    auto uploaded = service_.data().at("uploadedMedia").back();
    // The reply is ordered JSON, so this also fixes the key order: id, fileName, mimeType,
    // sizeBytes.
    EXPECT_EQ(
        result->dump(),
        nlohmann::ordered_json(
            {{"id", uploaded.at("id")}, {"fileName", "照片.png"}, {"mimeType", "image/jpeg"}, {"sizeBytes", 300'001}})
            .dump());
    EXPECT_EQ(uploaded.at("fieldName"), "file");
    EXPECT_EQ(uploaded.at("contentType"), "image/jpeg");
    EXPECT_EQ(uploaded.at("sizeBytes"), bytes.size());
    // Matching digests show every byte arrived in order, including the final partial piece.
    EXPECT_EQ(uploaded.at("sha256"), common::digest::sha256_hex(bytes));
  }
  auto received = service_.received("/api/v1/content-media");
  ASSERT_EQ(received.size(), 2u);  // both base addresses reach the same path
  EXPECT_EQ(received[0].at("headers").at("authorization"), std::string("Bearer ") + kServiceToken);
}

// The checks run in this order: absolute path, name length, readable file, regular file, size,
// content type, per-kind limit, then address. Each case fails at the step its message names.
TEST_F(MediaUpload, RefusedBeforeAnythingIsSent) {
  const std::string ftp = "ftp://127.0.0.1/api/v1";  // refused only after every check of the file
  auto image = file("a.jpg", kJpeg, 1000);
  // A link to a valid image is refused; it is not followed.
  fs::create_symlink(image, folder_.path() / "link.jpg");
  fs::create_directories(folder_.path() / "dir.jpg");
  std::string two_hundred;
  // Each character takes several bytes in UTF-8. These 200 pass the name check, so the limit
  // counts characters, not bytes.
  for (int i = 0; i < 200; ++i) two_hundred += "图";
  struct Case {
    const char* name;
    std::string path;
    std::string base;
    std::string message;
  };
  // 20,971,520 is 20 × 1,048,576, and 104,857,600 is 100 × 1,048,576. A file at either limit
  // passes every file check and fails only on the ftp address. One byte more fails the image
  // limit, or the general size limit for a video.
  const Case cases[] = {
      {"relative path", "a.jpg", api_base(), "请提供 Ostrelin 所在电脑上的文件绝对路径"},
      {"201 characters", (folder_.path() / std::string(201, 'x')).string(), api_base(), "文件名无效或超过 200 字"},
      {"no file name", folder_.path().string() + "/..", api_base(), "文件名无效或超过 200 字"},
      {"200 Chinese characters pass the name check", (folder_.path() / two_hundred).string(), api_base(),
       "无法读取上传文件"},
      {"missing file", (folder_.path() / "missing.jpg").string(), api_base(), "无法读取上传文件"},
      {"NUL in the path", image.string() + std::string(1, '\0') + "x", api_base(), "无法读取上传文件"},
      {"symbolic link to an image", (folder_.path() / "link.jpg").string(), api_base(),
       "仅支持普通图片或视频文件，不支持目录和符号链接"},
      {"directory", (folder_.path() / "dir.jpg").string(), api_base(),
       "仅支持普通图片或视频文件，不支持目录和符号链接"},
      {"empty file", file("empty.jpg", "", 0).string(), api_base(), "文件必须非空且不超过 100 MiB"},
      {"two bytes", file("two.jpg", "\xFF\xD8", 2).string(), api_base(),
       "仅支持 JPEG、PNG、GIF、WebP、MP4、MOV 和 WebM 图片或视频"},
      {"image at its limit", file("max.jpg", kJpeg, 20'971'520).string(), ftp, "内容服务地址无效"},
      {"image one byte over", file("over.jpg", kJpeg, 20'971'521).string(), ftp, "单张图片不能超过 20 MiB"},
      {"video held to the video limit only", file("big.mp4", kMp4, 104'857'600).string(), ftp, "内容服务地址无效"},
      {"video one byte over", file("over.mp4", kMp4, 104'857'601).string(), ftp, "文件必须非空且不超过 100 MiB"},
      {"address with a query", image.string(), api_base() + "?", "内容服务地址无效"},
      {"address with a user name", image.string(), "https://me@127.0.0.1/api/v1", "内容服务地址无效"},
      {"address with a fragment", image.string(), api_base() + "#x", "内容服务地址无效"},
      {"not an address", image.string(), "api/v1", "内容服务地址无效"},
      {"plain http off this machine", image.string(), "http://example.com/api/v1", "内容服务地址无效"},
  };
  for (const auto& c : cases) {
    auto result = upload(c.path, c.base);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.message) << c.name;
  }
  // No case reached the service.
  EXPECT_TRUE(service_.received("/api/v1/content-media").empty());
}

TEST_F(MediaUpload, ServiceAnswers) {
  auto image = file("a.gif", "GIF89a", 64);
  const std::string id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
  struct Case {
    const char* name;
    nlohmann::json answer;
    // Holding a value means the expected dump of the result; holding an error means the expected
    // message.
    std::expected<std::string, std::string> outcome;  // the result as written, or the message
  };
  const Case cases[] = {
      {"created: the answer unchanged",
       {{"status", 201}, {"body", R"({"z":1,"id":"{)" + id + R"(}","a":[true]})"}},
       R"({"z":1,"id":"{)" + id + R"(}","a":[true]})"},
      {"numeric id", {{"status", 200}, {"json", {{"id", 7}}}}, std::unexpected("上传响应缺少有效媒体 ID")},
      {"id not a UUID", {{"status", 200}, {"json", {{"id", "x"}}}}, std::unexpected("上传响应缺少有效媒体 ID")},
      {"refused with a message", {{"status", 413}, {"json", {{"message", "文件过大"}}}}, std::unexpected("文件过大")},
      {"refused with an empty message", {{"status", 400}, {"json", {{"message", ""}}}}, std::unexpected("")},
      {"refused without a message", {{"status", 413}, {"json", {{"error", 1}}}}, std::unexpected("媒体上传失败")},
      {"HTML error page",
       {{"status", 502}, {"body", "<html>bad gateway</html>"}},
       std::unexpected("上传响应无效，结果未知，请勿自动重复上传")},
      {"redirect not followed",
       {{"status", 302}, {"headers", {{"location", "/api/v1/elsewhere"}}}, {"json", {{"message", "moved"}}}},
       std::unexpected("moved")},
      {"connection dropped",
       {{"drop", true}},
       std::unexpected("上传中断或超时，结果未知，请先检查内容库，勿自动重复上传")},
      {"body cut short",
       {{"status", 201}, {"body", R"({"id":")" + id + R"("})"}, {"dropAfterBytes", 5}},
       std::unexpected("上传响应无效，结果未知，请勿自动重复上传")},
      // Nested at the one nesting limit is read; one level more, or more
      // than a mebibyte, is refused before any value is built.
      {"nested at the limit",
       {{"status", 201},
        {"body", R"({"id":")" + id + R"(","x":)" + std::string(4095, '[') + std::string(4095, ']') + "}"}},
       R"({"id":")" + id + R"(","x":)" + std::string(4095, '[') + std::string(4095, ']') + "}"},
      {"nested past the limit",
       {{"status", 201},
        {"body", R"({"id":")" + id + R"(","x":)" + std::string(4096, '[') + std::string(4096, ']') + "}"}},
       std::unexpected("上传响应无效，结果未知，请勿自动重复上传")},
      {"above a mebibyte",
       {{"status", 201}, {"body", R"({"id":")" + id + R"(","x":")" + std::string(1 << 20, 'a') + R"("})"}},
       std::unexpected("上传响应无效，结果未知，请勿自动重复上传")},
  };
  for (const auto& c : cases) {
    service_.queue("POST", "/api/v1/content-media", c.answer);
    auto result = upload(image, api_base());
    if (c.outcome) {
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
      EXPECT_EQ(result->dump(), *c.outcome) << c.name;
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), c.outcome.error()) << c.name;
    }
  }
  // The 302 was answered with its own message, and its location was never requested.
  EXPECT_TRUE(service_.received("/api/v1/elsewhere").empty());
}

// The probe reports active for its first active_answers calls. With 0 the request is inactive from
// the start; with 1 it is active at the first check but not at a later one before sending.
TEST_F(MediaUpload, InactiveRequestSendsNothing) {
  auto image = file("a.jpg", kJpeg, 100);
  int asked = 0;
  // Inactive from the start, and inactive by the time the upload would start.
  for (int active_answers : {0, 1}) {
    asked = 0;
    auto result = upload(image, api_base(), [&] { return asked++ < active_answers; });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "连接已撤销或登录状态已变化");
  }
  EXPECT_TRUE(service_.received("/api/v1/content-media").empty());
}

TEST_F(MediaUpload, RevokingTheConnectionStopsTheUpload) {
  auto server = test_support::start(runtime_, folder_.path() / "data" / "mcp-connections.json");
  ASSERT_TRUE(server.has_value()) << server.error();
  server->heartbeat(test_support::kAlice);
  auto connected = test_support::run(runtime_, server->connect("api"));
  ASSERT_TRUE(connected.has_value());
  const std::string token =
      connected->at("headers").at("Authorization").get<std::string>().substr(std::string("Bearer ").size());
  auto call =
      asio::co_spawn(runtime_.io(), server->call(token, "upload_media", nlohmann::json::object()), asio::use_future);
  auto request = test_support::run(runtime_, server->next_request());
  ASSERT_TRUE(request.has_value());

  // The service takes the whole file, then keeps the answer back.
  service_.queue("POST", "/api/v1/content-media",
                 {{"status", 201}, {"json", {{"id", "6f9619ff-8b86-d011-b42d-00c04fc964ff"}}}, {"delayMs", 20'000}});
  // 5,000,000 bytes with a WebM start, well under the video limit.
  auto video = file("clip.webm", "\x1A\x45\xDF\xA3", 5'000'000);
  const Server gateway = *server;
  const std::string request_id = request->request_id;
  // The probe holds its own copies of the server and the request id and asks whether that request
  // is still active.
  ActiveProbe active = [gateway, request_id] { return gateway.request_active(request_id); };
  const std::string path = video.string();
  const std::string base = api_base();
  auto upload = asio::co_spawn(runtime_.io(), upload_media(runtime_, path, base, kServiceToken, settings_, active),
                               asio::use_future);
  service_.wait_received("/api/v1/content-media", [](const nlohmann::json& requests) {
    return !requests.empty() && requests[0].at("complete").get<bool>();
  });
  EXPECT_EQ(upload.wait_for(300ms), std::future_status::timeout);  // still waiting for the answer

  ASSERT_TRUE(test_support::run(runtime_, server->revoke("api")).has_value());
  // Ended by the revocation: the service's answer, held back 20 s, would be a success.
  ASSERT_EQ(upload.wait_for(5s), std::future_status::ready);
  auto result = upload.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "上传已停止：连接已撤销、登录状态已变化或请求已超时；结果可能未知，请勿自动重复上传");
  // The revoke also released the tool call that was waiting for a result.
  EXPECT_EQ(call.wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace desktop_mcp::media
