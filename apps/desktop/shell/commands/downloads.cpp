/*
 * Handles save destinations for web downloads in three steps. choose_download_destination
 * validates the suggested name, asks the platform save dialog and reserves the chosen path in
 * DownloadState, returning a token. register_download_destination binds a blob URL to that token,
 * and release_download_destination drops the token. The front end is expected to call them in that
 * order, using the token returned by the first.
 */
#include "apps/desktop/shell/commands/downloads.hpp"

#include "apps/desktop/shell/lib/arguments.hpp"
#include "apps/desktop/shell/lib/save_path.hpp"
#include "apps/desktop/shell/state/download_state.hpp"

namespace shell::commands {

// For example, "report.pdf" passes, while "a/b", an empty name, a name containing a tab byte and a
// 1025-byte name all fail.
bool valid_download_name(std::string_view name) {
  if (name.empty() || name.size() > 1024) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
    // U+0080..U+009F are encoded as C2 80..C2 9F.
    if (c == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9f) return false;
  }
  return true;
}

Command choose_download_destination() {
  return task_command("choose_download_destination",
                      [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
                        OSTRELIN_CO_TRY(auto name, read_argument(inv, "name", common::json::read_string));
                        // The name is checked before the dialog opens, so an invalid name never
                        // reaches the platform.
                        if (!valid_download_name(name)) co_return reject(std::string("文件名无效"));
                        window_layer::SaveDialogRequest request{"选择下载保存位置", name, {}, inv.window};
                        auto chosen = co_await ask_save_path(ctx.app.save_dialog(), request);
                        // A cancelled dialog is not an error: the answer is null, and nothing is
                        // reserved.
                        if (!chosen) co_return OrderedJson(nullptr);
                        // The reservation can fail; its error text becomes the rejection.
                        auto token = ctx.states.get<DownloadState>().reserve(std::move(*chosen));
                        if (!token) co_return reject(token.error());
                        co_return OrderedJson(*token);
                      });
}

Command register_download_destination() {
  return immediate_command("register_download_destination", [](Context& ctx, const Invocation& inv) -> Outcome {
    OSTRELIN_TRY(auto token, read_argument(inv, "token", common::json::read_string));
    OSTRELIN_TRY(auto blob_url, read_argument(inv, "blobUrl", common::json::read_string));
    // Binding fails, and the command is rejected, when DownloadState refuses the token or the blob
    // URL.
    if (auto bound = ctx.states.get<DownloadState>().bind(token, blob_url); !bound) return reject(bound.error());
    return OrderedJson(nullptr);
  });
}

Command release_download_destination() {
  return immediate_command("release_download_destination", [](Context& ctx, const Invocation& inv) -> Outcome {
    OSTRELIN_TRY(auto token, read_argument(inv, "token", common::json::read_string));
    // release returns nothing to check, so the answer is always null.
    ctx.states.get<DownloadState>().release(token);
    return OrderedJson(nullptr);
  });
}

}  // namespace shell::commands
