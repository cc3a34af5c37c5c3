/*
 * Opens a URL through the platform layer. open_external_url is an awaited task, while
 * open_platform_authorization runs synchronously as an immediate command. Both answer null on
 * success or reject with the platform's error text.
 */
#include "apps/desktop/shell/commands/links.hpp"

#include "apps/desktop/shell/lib/arguments.hpp"
#include "apps/desktop/shell/platform/external_url.hpp"

namespace shell::commands {

Command open_external_url() {
  return task_command("open_external_url", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
    OSTRELIN_CO_TRY(auto url, read_argument(inv, "url", common::json::read_string));
    auto opened = co_await platform::open_external_url(ctx.runtime, url);
    if (!opened) co_return reject(opened.error());
    co_return OrderedJson(nullptr);
  });
}

Command open_platform_authorization() {
  return immediate_command("open_platform_authorization", [](Context& ctx, const Invocation& inv) -> Outcome {
    OSTRELIN_TRY(auto url, read_argument(inv, "url", common::json::read_string));
    auto opened = platform::open_platform_authorization(ctx.runtime, url);
    if (!opened) return reject(opened.error());
    return OrderedJson(nullptr);
  });
}

}  // namespace shell::commands
