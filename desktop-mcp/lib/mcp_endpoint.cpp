/*
 * Answers POSTs to the MCP route. `endpoint` first runs `authenticate` (host, origin, bearer
 * token), then `transport_refusal` (method, protocol-version header, media type), then parses the
 * body as one JSON-RPC message and dispatches on its method. A message without an id gets an empty
 * 202. Every other message gets a 200 JSON answer holding a result or a JSON-RPC error, built by
 * `rpc_result_text` or `rpc_error`. Only "tools/call" reaches the server's queue, after
 * `protocol::validate` accepts its name and arguments. The tool list text is formatted once and
 * reused.
 */
#include "desktop-mcp/lib/mcp_endpoint.hpp"

#include <fmt/format.h>

#include "common/json/json_limits.hpp"
#include "common/json/json_write.hpp"
#include "desktop-mcp/protocol/catalogue.hpp"
#include "desktop-mcp/protocol/tool_result.hpp"
#include "desktop-mcp/protocol/validate.hpp"

namespace desktop_mcp {

namespace {

// Returned in every initialize result as guidance for the agent.
constexpr std::string_view kInstructions =
    "For automation scripts, read get_automation_schema first, obtain CSS selectors using get_element_locator, "
    "validate then create with a stable requestId. To execute it, call run_automation_script with the saved version "
    "and a stable requestId, then poll get_automation_run with its runId. Use list_accounts to identify accounts. "
    "Never guess an account ID. Browser tools start an available account automatically using the desktop lease "
    "workflow. For disposable scraping or one-off sessions without creating an account, call start_browser_session "
    "(supports optional headless and proxy), operate it by passing sessionId to browser tools, and call "
    "stop_browser_session when done. Take a fresh snapshot after actions. On unknown_result, inspect state before "
    "retrying any write.";

// Space to "~", or tab.
bool visible_ascii(std::string_view text) {
  for (char c : text) {
    // Any byte outside space to "~" fails, except tab. That includes every non-ASCII byte, whether
    // char is signed (negative, so below ' ') or unsigned (above '~').
    if (c != '\t' && (c < ' ' || c > '~')) return false;
  }
  return true;
}

// No headers and no body. This is used for the transport refusals and for the 202 sent to
// notifications.
HttpResponse empty(unsigned status) { return HttpResponse{status, {}, {}}; }

HttpResponse json_answer(std::string body) {
  return HttpResponse{200, {{"content-type", "application/json"}}, std::move(body)};
}

HttpResponse rpc_error(const Json& id, int code, std::string_view message) {
  return json_answer(common::json::write_compact(protocol::error(id, code, message)));
}

// {"id", "jsonrpc", "result"} around a result already written as JSON text,
// built in one allocation (the tool list makes this the largest answer).
HttpResponse rpc_result_text(const Json& id, std::string_view result) {
  const std::string id_text = common::json::write_compact(id);
  // For example, id 7 with result {} gives {"id":7,"jsonrpc":"2.0","result":{}}.
  constexpr std::string_view kOpen = R"({"id":)", kMiddle = R"(,"jsonrpc":"2.0","result":)", kClose = "}";
  std::string body;
  body.reserve(kOpen.size() + id_text.size() + kMiddle.size() + result.size() + kClose.size());
  body.append(kOpen).append(id_text).append(kMiddle).append(result).append(kClose);
  return json_answer(std::move(body));
}

// The result of "tools/list", written once.
const std::string& tools_list_result() {
  // The local static is formatted on first use with thread-safe initialization. The doubled braces
  // are fmt's escape for literal braces, so the text is {"tools":<list>}.
  static const std::string text = fmt::format(R"({{"tools":{}}})", protocol::tools_list_text());
  return text;
}

HttpResponse rpc_result(const Json& id, const Json& result) {
  return rpc_result_text(id, common::json::write_compact(result));
}

// Step checks before the body is read as JSON-RPC; a status refuses.
std::optional<unsigned> transport_refusal(const HttpRequest& request) {
  // The order of checks decides the status. A GET with a wrong content type gets 405, not 415.
  if (request.method != "POST") return 405;
  // The version header is optional. When it is present, it must equal one of the two accepted
  // version strings exactly, or the answer is 400.
  if (auto version = request.header("mcp-protocol-version")) {
    if (!visible_ascii(*version) || (*version != "2025-03-26" && *version != "2025-06-18")) return 400;
  }
  auto type = request.header("content-type");
  if (!type || !visible_ascii(*type)) return 415;
  std::string_view media = *type;
  // Parameters after ';' are dropped, so "application/json; charset=utf-8" passes. The comparison
  // is case-sensitive, so "Application/JSON" gets 415.
  media = media.substr(0, media.find(';'));
  if (media != "application/json") return 415;
  return std::nullopt;
}

Json initialize_result(const Json& message) {
  // The newer version is the default. Only an explicit request for the older accepted version gets
  // that version; any other requested value is answered with the default.
  std::string_view version = "2025-06-18";
  if (auto params = message.find("params"); params != message.end() && params->is_object()) {
    auto asked = params->find("protocolVersion");
    if (asked != params->end() && *asked == "2025-03-26") version = "2025-03-26";
  }
  return Json{{"capabilities", Json{{"tools", Json::object()}}},
              {"instructions", kInstructions},
              {"protocolVersion", version},
              {"serverInfo", Json{{"name", "ostrelin"}, {"version", "0.2.0"}}}};
}

asio::awaitable<HttpResponse> tools_call(const Server& server, const std::string& token, const Json& id,
                                         const Json& message) {
  // A missing or non-string name stays empty and non-object params are ignored. `validate` then
  // refuses such a call with -32602.
  std::string name;
  Json arguments = Json::object();
  if (auto params = message.find("params"); params != message.end() && params->is_object()) {
    if (auto found = params->find("name"); found != params->end() && found->is_string()) name = *found;
    // The arguments are taken whatever their JSON type. When they are absent, they stay an empty
    // object.
    if (auto found = params->find("arguments"); found != params->end()) arguments = *found;
  }
  if (auto refusal = protocol::validate(name, arguments)) co_return rpc_error(id, -32602, *refusal);
  // Waits in the server's queue for the front end's answer, which `tool_result` then wraps for the
  // agent.
  Json result = co_await server.call(token, name, std::move(arguments));
  co_return rpc_result(id, protocol::tool_result(name, result));
}

}  // namespace

std::expected<std::string, unsigned> authenticate(const Server& server, const HttpRequest& request) {
  // The Host header is compared exactly, so "localhost:<port>", a different port or no port gives
  // 403.
  const std::string expected_host = fmt::format("127.0.0.1:{}", server.port());
  auto host = request.header("host");
  if (!host || !visible_ascii(*host) || *host != expected_host) return std::unexpected(403u);
  // A request carrying any Origin header is refused, whatever its value.
  if (request.header("origin")) return std::unexpected(403u);
  std::string token;
  if (auto authorization = request.header("authorization");
      authorization && visible_ascii(*authorization) && authorization->starts_with("Bearer ")) {
    // Takes the text after the 7 characters of "Bearer ". Another scheme, a lower-case "bearer" or
    // no header leaves the token empty, and `authorized` always refuses an empty token, giving
    // 401.
    token = authorization->substr(7);
  }
  if (!server.authorized(token)) return std::unexpected(401u);
  return token;
}

HttpResponse refusal(unsigned status, HttpResponse response) {
  // Only a 401 gains the header; a 403 passes through unchanged.
  if (status == 401) response.headers.emplace_back("www-authenticate", "Bearer");
  return response;
}

asio::awaitable<HttpResponse> endpoint(Server server, HttpRequest request) {
  auto token = authenticate(server, request);
  // Authentication runs before the transport checks, so an unauthenticated GET gets 401 or 403,
  // not 405.
  if (!token) co_return refusal(token.error(), empty(token.error()));
  if (auto refusal = transport_refusal(request)) {
    auto answer = empty(*refusal);
    if (*refusal == 405) answer.headers.emplace_back("allow", "POST");
    co_return answer;
  }

  // A body that begins with a UTF-8 byte-order mark is answered as a parse error rather than
  // having the mark stripped.
  auto parsed = request.body.starts_with("\xEF\xBB\xBF") ? std::nullopt : common::json::parse_limited(request.body);
  if (!parsed) co_return rpc_error(nullptr, -32700, "Parse error");
  const Json message = std::move(*parsed);
  if (!message.is_object()) co_return rpc_error(nullptr, -32600, "Invalid request");
  auto jsonrpc = message.find("jsonrpc");
  auto method = message.find("method");
  if (jsonrpc == message.end() || *jsonrpc != "2.0" || method == message.end() || !method->is_string()) {
    co_return rpc_error(nullptr, -32600, "Invalid request");
  }
  auto id_member = message.find("id");
  // A message with no id member is a notification. It is answered 202 without dispatching, even
  // when its method is "tools/call".
  if (id_member == message.end()) co_return empty(202);
  const Json id = *id_member;
  // Only a null, number or string id is allowed. Any other id cannot be echoed back, so the error
  // carries a null id.
  if (!id.is_null() && !id.is_number() && !id.is_string()) co_return rpc_error(nullptr, -32600, "Invalid id");

  // This cannot throw, because `method` was checked above to be a string.
  const auto& name = method->get_ref<const std::string&>();
  if (name == "ping") co_return rpc_result(id, Json::object());
  if (name == "initialize") co_return rpc_result(id, initialize_result(message));
  if (name == "tools/list") co_return rpc_result_text(id, tools_list_result());
  // This is the only method that waits; every other method answers at once.
  if (name == "tools/call") co_return co_await tools_call(server, *token, id, message);
  co_return rpc_error(id, -32601, "Method not found");
}

}  // namespace desktop_mcp
