/*
 * Answers one REST request in a fixed order. It authenticates the caller, serves the document at
 * "docs", resolves the route and builds the arguments from the query (GET) or from the JSON body.
 * It then merges in the path arguments, checks the payload's members and validates everything
 * against the tool. Only then does it queue the call on the server and await it, turning the
 * execution result into a JSON answer. Every refusal has the shape {"error": {"code", "message"}},
 * and only a finished result answers 200.
 */
#include "desktop-mcp/api/handler.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/json/json_write.hpp"
#include "desktop-mcp/api/arguments.hpp"
#include "desktop-mcp/api/document.hpp"
#include "desktop-mcp/api/route.hpp"
#include "desktop-mcp/lib/mcp_endpoint.hpp"
#include "desktop-mcp/protocol/catalogue.hpp"
#include "desktop-mcp/protocol/validate.hpp"

namespace desktop_mcp::api {

namespace {

constexpr std::string_view kRefusedCaller = "请检查本机连接地址、凭据和桌面登录状态";
// Shared by the document and payload paths: a GET that carries a body is refused 400 instead of
// having its body silently ignored.
constexpr Refusal kGetBody{400, "invalid_arguments", "GET parameters must be in the query string"};

HttpResponse json_response(unsigned status, const Json& body) {
  return HttpResponse{status, {{"content-type", "application/json"}}, common::json::write_compact(body)};
}

HttpResponse refused(const Refusal& refusal) { return error(refusal.status, refusal.code, refusal.message); }

// A bare "?" gives an empty query, which counts as absent here, so "docs?" is accepted like
// "docs".
bool present(std::optional<std::string_view> query) { return query && !query->empty(); }

// The method is checked before the body and query, so a POST to "docs" gets 405 with "allow: GET".
// A failed template expansion becomes a 500 that carries the expansion's error text.
HttpResponse document(std::optional<std::string_view> query, const HttpRequest& request) {
  if (request.method != "GET") return method_not_allowed("GET");
  if (!request.body.empty()) return refused(kGetBody);
  if (present(query)) return error(400, "invalid_arguments", "Unexpected query parameter");
  const auto& text = http_api_document();
  if (!text) return error(500, "internal_error", text.error());
  return HttpResponse{200,
                      {{"content-type", "text/markdown; charset=utf-8"},
                       {"content-disposition", fmt::format("attachment; filename=\"{}\"", kDocumentFileName)},
                       {"cache-control", "no-store"}},
                      *text};
}

// For GET, the arguments come from the query string, read against the tool's input schema; a tool
// missing from the catalogue yields an empty schema. For every other method, a query is refused
// and the JSON body is used.
std::expected<Json, Refusal> payload(const RestRoute& route, std::optional<std::string_view> query,
                                     const HttpRequest& request) {
  if (request.method == "GET") {
    if (!request.body.empty()) return std::unexpected(kGetBody);
    auto tool = protocol::find_tool(route.tool);
    const Json schema = tool ? tool->value("inputSchema", Json::object()) : Json::object();
    return query_arguments(schema, query.value_or(std::string_view()));
  }
  if (present(query)) return std::unexpected(Refusal{400, "invalid_arguments", "Use a JSON body for write parameters"});
  return body_arguments(request);
}

// Whether the payload holds nothing but the route's path arguments and the
// members its route takes.
bool takes_only(const RestRoute& route, const Json& payload) {
  // Dereferenced without a check: call only invokes this when the route has payload_members.
  const auto& members = *route.payload_members;
  for (const auto& [key, value] : payload.items()) {
    // Path arguments were merged into the payload before this check, so they are skipped. With
    // members {"url"} and fixed {"sessionId", "action"}, a payload holding those three keys
    // passes, but one more key such as "foo" fails.
    if (route.fixed_arguments.contains(key)) continue;
    if (std::find(members.begin(), members.end(), key) == members.end()) return false;
  }
  return true;
}

// The answer to the front end's execution result.
HttpResponse result_response(const Json& result) {
  Json output = nullptr;
  // Output stays null when the result is not an object or has no "output" member.
  if (auto found = result.find("output"); result.is_object() && found != result.end()) output = *found;
  auto state = result.is_object() ? result.find("state") : result.end();
  if (result.is_object() && state != result.end() && *state == "finished") {
    return json_response(200, Json{{"data", std::move(output)}});
  }
  auto text = [&result](const char* key, std::string_view fallback) {
    if (result.is_object()) {
      if (auto found = result.find(key); found != result.end() && found->is_string()) {
        return found->get<std::string>();
      }
    }
    return std::string(fallback);
  };
  // A missing or non-string errorCode counts as "unknown_result" and maps to 504.
  // "desktop_unavailable" maps to 503, "desktop_busy" to 409, and any other code to 422.
  const std::string code = text("errorCode", "unknown_result");
  const unsigned status = code == "desktop_unavailable" ? 503
                          : code == "unknown_result"    ? 504
                          : code == "desktop_busy"      ? 409
                                                        : 422;
  // The failure still carries the output as "observation", which is null when there was none.
  return json_response(
      status, Json{{"error", Json{{"code", code}, {"message", text("message", "操作失败")}, {"observation", output}}}});
}

}  // namespace

HttpResponse error(unsigned status, std::string_view code, std::string_view message) {
  return json_response(status, Json{{"error", Json{{"code", code}, {"message", message}}}});
}

HttpResponse refused_caller(unsigned status) {
  // Any status other than 403 gets the code "unauthorized"; the message is the same fixed text
  // either way.
  return refusal(status, error(status, status == 403 ? "forbidden" : "unauthorized", kRefusedCaller));
}

HttpResponse method_not_allowed(std::string_view allow) {
  auto response = error(405, "method_not_allowed", "不支持的 HTTP 方法");
  // The header is appended after error has built the JSON answer, so the body stays the plain
  // error shape.
  response.headers.emplace_back("allow", std::string(allow));
  return response;
}

asio::awaitable<HttpResponse> call(const Server& server, std::string_view path, std::optional<std::string_view> query,
                                   const HttpRequest& request) {
  // Authentication comes first, so even the document, 404 and 405 answers require an accepted
  // caller.
  auto token = authenticate(server, request);
  if (!token) co_return refused_caller(token.error());
  if (path == "docs") co_return document(query, request);

  auto found = route(path, request.method);
  if (!found) co_return error(404, "not_found", "Unknown endpoint");
  // route can return a route of another method (the GET fallback, or a browser route that ignores
  // the method). The comparison therefore happens here, and found->allow lists what the path
  // accepts.
  if (request.method != found->method) co_return method_not_allowed(found->allow);

  auto arguments = payload(*found, query, request);
  if (!arguments) co_return refused(arguments.error());
  // A payload key equal to a path argument is refused rather than overwritten. For example,
  // {"sessionId": "x"} in the body of a "sessions/…/browser/…" request gets 400.
  for (const auto& [key, value] : found->fixed_arguments.items()) {
    if (arguments->contains(key)) {
      co_return error(400, "invalid_arguments", "Path parameters must not be repeated in the payload");
    }
    (*arguments)[key] = value;
  }
  if (found->payload_members && !takes_only(*found, *arguments)) {
    co_return error(400, "invalid_arguments", "Invalid browser arguments");
  }
  // validate yields a rejection text when the arguments do not fit the tool; that text becomes the
  // 400 message.
  if (auto rejection = protocol::validate(found->tool, *arguments)) {
    co_return error(400, "invalid_arguments", *rejection);
  }

  // The token is moved into the queued call; the result is awaited and then mapped by
  // result_response.
  auto pending = server.call(std::move(*token), found->tool, std::move(*arguments));
  const Json result = co_await std::move(pending);
  co_return result_response(result);
}

}  // namespace desktop_mcp::api
