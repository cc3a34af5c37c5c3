/*
 * Turns the organisation's extension packages, read from the "extensions" argument, into browser
 * extension folders under <app data>/browser-extensions using the runtime engine. It answers with
 * the folders' paths as a JSON array. A failure to resolve the data folder or to prepare the
 * extensions is rejected with the BROWSER_EXTENSION_FAILED code.
 */
#include "apps/desktop/shell/commands/extensions.hpp"

#include "apps/desktop/shell/lib/arguments.hpp"
#include "common/utf8.hpp"
#include "runtime-engine/extensions/extensions.hpp"

namespace shell::commands {

namespace {

CommandError failure(std::string message) { return {"BROWSER_EXTENSION_FAILED", std::move(message)}; }

}  // namespace

Command prepare_browser_extensions() {
  return task_command(
      "prepare_browser_extensions", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
        OSTRELIN_CO_TRY(auto packages, read_argument(inv, "extensions", runtime_engine::extensions::read_packages));
        auto data_dir = ctx.app.app_data_dir();
        if (!data_dir) co_return reject(failure(data_dir.error()));
        const auto store = *data_dir / "browser-extensions";
        auto folders = co_await runtime_engine::extensions::prepare_browser_extensions(ctx.runtime, store, packages);
        if (!folders) co_return reject(failure(folders.error()));
        OrderedJson paths = OrderedJson::array();
        // Each path is forced into valid UTF-8 before it goes into JSON, so a path holding other
        // bytes is returned in an altered form.
        for (const auto& folder : *folders) paths.push_back(common::text::to_valid_utf8(folder.string()));
        co_return paths;
      });
}

}  // namespace shell::commands
