// Uploading a local image or video file to the organisation's media library
// for an agent request: the file is checked and recognised by its content,
// then streamed as a multipart form to the service while the request is
// watched; the upload is abandoned as soon as the request is no longer active.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "common/http/http_client.hpp"

namespace common {
class Runtime;
}

namespace desktop_mcp::media {

// Whether the agent request that the upload serves is still active.
using ActiveProbe = std::function<bool()>;

struct UploadLimits {
  std::chrono::milliseconds probe_interval{250};
  std::chrono::milliseconds exchange{170'000};  // the whole HTTP exchange
};

// Uploads the file at `file_path` (absolute) to `api_base_url` + "/content-media"
// with the bearer `token`, and returns the service's answer unchanged (an
// object with a UUID "id"), or the Chinese message of the first failing check.
// `client` holds the service client's settings, or why they could not be made
// (reported as "无法建立上传连接" once the file and address have passed).
// The file is opened without following a symbolic link and checked again once
// open, so it cannot be swapped in between; it is read 512 bytes for its type
// and then streamed, never whole into memory.
boost::asio::awaitable<std::expected<nlohmann::ordered_json, std::string>> upload_media(
    common::Runtime& runtime, const std::string& file_path, const std::string& api_base_url, const std::string& token,
    const std::expected<common::http::Settings, std::string>& client, const ActiveProbe& active,
    const UploadLimits& limits = {});

// The service's answer to the upload as the command's outcome: a successful
// status with an object whose "id" is a UUID gives that object; a failure
// gives the answer's "message" or the fixed Chinese texts.
std::expected<nlohmann::ordered_json, std::string> judge_upload_answer(const common::http::Result& result);

}  // namespace desktop_mcp::media
