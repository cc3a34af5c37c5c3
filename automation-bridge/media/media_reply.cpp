/*
 * Builds the "mediaResponse" answer to one media request. media_reply awaits the session's
 * MediaAccess for the outcome, or refuses at once with a fixed text when the session had no
 * access. media_response then wraps either outcome, together with the request's own "requestId".
 */
#include "automation-bridge/media/media_reply.hpp"

namespace automation_bridge {

using Json = nlohmann::json;

Json media_response(const Json& request, std::expected<Json, std::string> outcome) {
  Json reply = Json::object();
  reply["kind"] = "mediaResponse";
  reply["ok"] = outcome.has_value();
  if (outcome) {
    reply["data"] = std::move(*outcome);
  } else {
    reply["error"] = std::move(outcome).error();
  }
  auto id = request.find("requestId");  // end() for a value that is not an object
  // A request without "requestId", or one that is not an object, still gets the key, set to null,
  // so every reply has the same four members.
  reply["requestId"] = id != request.end() ? *id : Json(nullptr);
  return reply;
}

boost::asio::awaitable<Json> media_reply(std::shared_ptr<const MediaAccess> access, Json request) {
  if (!access) {
    co_return media_response(request, std::unexpected(std::string("请从已登录的 Ostrelin 客户端重新打开浏览器")));
  }
  auto asking = access->request(request);
  auto outcome = co_await std::move(asking);
  co_return media_response(request, std::move(outcome));
}

}  // namespace automation_bridge
