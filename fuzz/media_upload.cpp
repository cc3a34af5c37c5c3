// Media uploads for agents: the type sniffed from a file's first bytes, and
// the service's answer to the upload under a status the first byte picks (or
// a transfer that failed before or after the answer began).
#include <cstdint>
#include <string_view>

#include "desktop-mcp/media/media_type.hpp"
#include "desktop-mcp/media/upload.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)desktop_mcp::media::media_type(rest.substr(0, 512));
  constexpr int kStatuses[] = {200, 201, 204, 400, 401, 413, 500, 0};
  const int status = kStatuses[(data[0] >> 1) % 8];
  common::http::Result result;
  if (data[0] & 1) {
    common::http::Error error;
    error.answer_started = status != 0;
    error.status = status;
    result = std::unexpected(std::move(error));
  } else {
    common::http::Response response;
    response.status = status;
    response.body = std::string(rest);
    result = std::move(response);
  }
  (void)desktop_mcp::media::judge_upload_answer(result);
  return 0;
}
