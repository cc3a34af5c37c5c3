/*
 * Commands over the desktop MCP server kept in McpState. gateway hands each command the started
 * server, or a rejection carrying the start-failure text, and every command reads its arguments
 * before consulting it, so argument errors are reported first. The front end polls with
 * mcp_next_request, answers with mcp_complete, checks liveness with mcp_request_active and reports
 * presence with mcp_heartbeat. Uploads are tied to an active request. download_http_api_doc saves
 * the generated HTTP API document to a path chosen in a save dialog, writing it through the
 * runtime's blocking executor.
 */
#include "apps/desktop/shell/commands/mcp.hpp"

#include <fmt/format.h>

#include "apps/desktop/shell/lib/arguments.hpp"
#include "apps/desktop/shell/lib/save_path.hpp"
#include "apps/desktop/shell/state/mcp_state.hpp"
#include "common/http/transport.hpp"
#include "common/io/files.hpp"
#include "common/utf8.hpp"
#include "desktop-mcp/api/document.hpp"
#include "desktop-mcp/media/upload.hpp"

namespace shell::commands {

namespace {

using desktop_mcp::Server;

// The started gateway, or the start-failure text as the rejection.
std::expected<const Server*, Outcome> gateway(Context& ctx) {
  const auto& state = ctx.states.get<McpState>();
  // When the server is present it is returned as is; otherwise the rejection carries whatever
  // failure text McpState holds.
  if (auto server = state.server()) return server;
  return std::unexpected(reject(state.failure()));
}

Command heartbeat() {
  return task_command("mcp_heartbeat", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    // The identity is optional; only a malformed value fails, and its argument error is returned
    // unchanged.
    auto identity = read_optional_argument(inv, "identity", desktop_mcp::read_identity);
    if (!identity) co_return std::unexpected(std::move(identity).error());
    auto server = gateway(ctx);
    if (!server) co_return std::move(server).error();
    (*server)->heartbeat(std::move(*identity));
    co_return OrderedJson();
  });
}

Command next_request() {
  return task_command("mcp_next_request", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    auto server = gateway(ctx);
    if (!server) co_return std::move(server).error();
    // A page its window no longer shows takes no request: it could not answer
    // it. A page's newer poll supersedes its older one: one poller per page.
    auto request = co_await (*server)->next_request(inv.page, [&inv] { return inv.caller_present(); });
    // When no request is delivered, the answer is an empty OrderedJson rather than a rejection.
    co_return request ? request->to_json() : OrderedJson();
  });
}

Command complete() {
  return task_command("mcp_complete", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    auto request_id = read_argument(inv, "requestId", common::json::read_string);
    if (!request_id) co_return std::unexpected(std::move(request_id).error());
    auto result = read_argument(inv, "result", read_any_json);
    if (!result) co_return std::unexpected(std::move(result).error());
    auto server = gateway(ctx);
    if (!server) co_return std::move(server).error();
    (*server)->complete(*request_id, std::move(*result));
    co_return OrderedJson();
  });
}

Command request_active() {
  return task_command("mcp_request_active", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    auto request_id = read_argument(inv, "requestId", common::json::read_string);
    if (!request_id) co_return std::unexpected(std::move(request_id).error());
    auto server = gateway(ctx);
    if (!server) co_return std::move(server).error();
    // The server's answer is returned directly as JSON.
    co_return OrderedJson((*server)->request_active(*request_id));
  });
}

Command status() {
  return task_command("mcp_status", [](Context& ctx, Invocation) -> boost::asio::awaitable<Outcome> {
    auto server = gateway(ctx);
    if (!server) co_return std::move(server).error();
    co_return OrderedJson((*server)->status());
  });
}

Command connect() {
  return task_command("mcp_connect", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    auto client = read_argument(inv, "client", common::json::read_string);
    if (!client) co_return std::unexpected(std::move(client).error());
    auto server = gateway(ctx);
    if (!server) co_return std::move(server).error();
    auto connected = co_await (*server)->connect(std::move(*client));
    if (!connected) co_return reject(connected.error());
    co_return OrderedJson(std::move(*connected));
  });
}

Command revoke() {
  return task_command("mcp_revoke", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    auto client = read_argument(inv, "client", common::json::read_string);
    if (!client) co_return std::unexpected(std::move(client).error());
    auto server = gateway(ctx);
    if (!server) co_return std::move(server).error();
    auto revoked = co_await (*server)->revoke(std::move(*client));
    if (!revoked) co_return reject(revoked.error());
    co_return OrderedJson();
  });
}

Command upload_media() {
  return task_command("mcp_upload_media", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    auto request_id = read_argument(inv, "requestId", common::json::read_string);
    if (!request_id) co_return std::unexpected(std::move(request_id).error());
    auto file_path = read_argument(inv, "filePath", common::json::read_string);
    if (!file_path) co_return std::unexpected(std::move(file_path).error());
    auto api_base_url = read_argument(inv, "apiBaseUrl", common::json::read_string);
    if (!api_base_url) co_return std::unexpected(std::move(api_base_url).error());
    auto token = read_argument(inv, "token", common::json::read_string);
    if (!token) co_return std::unexpected(std::move(token).error());
    auto server = gateway(ctx);
    if (!server) co_return std::move(server).error();
    // The upload goes on only while the agent request it serves is active.
    const desktop_mcp::media::ActiveProbe active = [gateway = **server, id = *request_id] {
      return gateway.request_active(id);
    };
    // The API client builder comes from the shared transport layer and is handed to the upload
    // together with the URL, token and probe.
    const auto client = common::transport::api_client_builder();
    auto uploaded =
        co_await desktop_mcp::media::upload_media(ctx.runtime, *file_path, *api_base_url, *token, client, active);
    if (!uploaded) co_return reject(uploaded.error());
    co_return std::move(*uploaded);
  });
}

}  // namespace

std::vector<Command> mcp() {
  return {heartbeat(), next_request(), complete(), request_active(), status(), connect(), revoke(), upload_media()};
}

// Writes the document that desktop_mcp generates; the overload below does the work, so the error
// path can be exercised with a given document.
std::expected<std::string, std::string> write_http_api_doc(const std::filesystem::path& path) {
  return write_http_api_doc(path, desktop_mcp::api::http_api_document());
}

std::expected<std::string, std::string> write_http_api_doc(const std::filesystem::path& path,
                                                           const std::expected<std::string, std::string>& document) {
  // A document that could not be generated is reported with the same message prefix as a write
  // failure, and nothing is written.
  if (!document) return std::unexpected(fmt::format("无法保存 HTTP API 文档：{}", document.error()));
  if (auto written = common::files::write_file(path, *document); !written) {
    return std::unexpected(fmt::format("无法保存 HTTP API 文档：{}", common::files::error_text(written.error())));
  }
  std::string name = path.filename().string();
  // The answer is the saved file's name for display, falling back to kDocumentFileName when the
  // chosen name is empty or not valid UTF-8.
  if (name.empty() || !common::text::is_valid_utf8(name)) return std::string(desktop_mcp::api::kDocumentFileName);
  return name;
}

Command download_http_api_doc() {
  return task_command("mcp_download_http_api_doc", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    const window_layer::SaveDialogRequest request{
        "下载 HTTP API 文档", std::string(desktop_mcp::api::kDocumentFileName), {{"Markdown", {"md"}}}, inv.window};
    auto chosen = co_await ask_save_path(ctx.app.save_dialog(), request);
    // A cancelled dialog answers null, not a rejection.
    if (!chosen) co_return OrderedJson(nullptr);
    const std::filesystem::path path = std::move(*chosen);
    // The writer captures path by reference; path sits in the coroutine frame and outlives the
    // awaited blocking call.
    auto write = [&path] { return write_http_api_doc(path); };
    std::expected<std::string, std::string> saved;
    try {
      // Any exception from the blocking write is replaced with a fixed failure message, so the
      // command always answers with either the name or a rejection.
      saved = co_await ctx.runtime.blocking(write);
    } catch (...) {  // the write did not complete
      saved = std::unexpected(std::string("保存 HTTP API 文档失败"));
    }
    if (!saved) co_return reject(saved.error());
    co_return OrderedJson(*saved);
  });
}

}  // namespace shell::commands
