#include "apps/desktop/shell/commands/recordings.hpp"

#include "apps/desktop/shell/lib/arguments.hpp"
#include "common/async/runtime.hpp"
#include "common/io/files.hpp"
#include "common/uuid.hpp"

#include <optional>
#include <string_view>

namespace shell::commands {

namespace {

namespace fs = std::filesystem;

CommandError failure(std::string message) { return {"RECORDING_ERROR", std::move(message)}; }

std::expected<common::Uuid, CommandError> parse_id(const std::string& text) {
  auto id = common::parse_uuid(text);
  if (!id) return std::unexpected(failure(id.error()));
  return *id;
}

// The bridge writes a recording compactly with its members in ascending key
// order, so its text begins with its account: {"accountId":"<id>". A listing
// of one account passes over another account's file once it has read that
// much of it, rather than reading and parsing a file of up to a megabyte.
constexpr std::string_view kDocumentStart = R"({"accountId":")";

bool names_another_account(std::string_view head, std::string_view account_id) {
  if (!head.starts_with(kDocumentStart)) return false;
  const auto named = head.substr(kDocumentStart.size());
  const auto end = named.find_first_of("\"\\");
  // An id not yet ended, or written with escapes, is told only by the parsed document.
  if (end == std::string_view::npos || named[end] != '"') return false;
  return named.substr(0, end) != account_id;
}

// The document of `path`, or nothing when a listing of `account_id` (unless
// empty) can pass over it, or when it was deleted after the folder was read.
std::expected<std::optional<OrderedJson>, CommandError> read_document(const fs::path& path,
                                                                      const std::string& account_id) {
  auto file = common::files::open_to_read(path);
  if (!file && file.error() == std::errc::no_such_file_or_directory) return std::nullopt;
  if (!file) return std::unexpected(failure(common::files::error_text(file.error())));
  std::string text;
  if (!account_id.empty()) {
    if (auto head = common::files::read_all(file->get(), text, kDocumentStart.size() + account_id.size() + 1); !head)
      return std::unexpected(failure(common::files::error_text(head.error())));
    if (names_another_account(text, account_id)) return std::nullopt;
  }
  if (auto rest = common::files::read_all(file->get(), text); !rest)
    return std::unexpected(failure(common::files::error_text(rest.error())));
  auto document = common::json::parse_text(text);
  if (!document) return std::unexpected(failure(document.error()));
  if (!account_id.empty()) {
    auto owner = document->is_object() ? document->find("accountId") : document->end();
    if (!document->is_object() || owner == document->end() || !owner->is_string() ||
        owner->get_ref<const std::string&>() != account_id)
      return std::nullopt;
  }
  return OrderedJson(*document);
}

std::expected<OrderedJson, CommandError> list(const window_layer::AppHandle& app, const std::string& organization_id,
                                              const std::string& user_id, const std::string& account_id) {
  if (!account_id.empty()) {
    OSTRELIN_TRY([[maybe_unused]] auto checked, parse_id(account_id));
  }
  OSTRELIN_TRY(auto folder, recordings_directory(app, organization_id, user_id));
  std::error_code error;
  OrderedJson documents = OrderedJson::array();
  const auto status = fs::status(folder, error);
  if (error || !fs::exists(status)) return documents;  // nothing recorded yet

  fs::directory_iterator entries(folder, error);
  if (error) return std::unexpected(failure(common::files::error_text(error)));
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return std::unexpected(failure(common::files::error_text(error)));
    const auto& path = it->path();
    if (path.extension() != ".json") continue;
    OSTRELIN_TRY(auto document, read_document(path, account_id));
    if (document) documents.push_back(std::move(*document));
  }
  if (error) return std::unexpected(failure(common::files::error_text(error)));
  return documents;
}

std::expected<void, CommandError> remove(const window_layer::AppHandle& app, const std::string& organization_id,
                                         const std::string& user_id, const std::string& recording_id) {
  OSTRELIN_TRY(auto id, parse_id(recording_id));
  OSTRELIN_TRY(auto folder, recordings_directory(app, organization_id, user_id));
  std::error_code error;
  fs::remove(folder / (id.to_string() + ".json"), error);
  if (error && error != std::errc::no_such_file_or_directory)
    return std::unexpected(failure(common::files::error_text(error)));
  return {};
}

}  // namespace

std::expected<fs::path, CommandError> recordings_directory(const window_layer::AppHandle& app,
                                                           const std::string& organization_id,
                                                           const std::string& user_id) {
  OSTRELIN_TRY(auto organization, parse_id(organization_id));
  OSTRELIN_TRY(auto user, parse_id(user_id));
  auto data_dir = app.app_data_dir();
  if (!data_dir) return std::unexpected(failure(data_dir.error()));
  return *data_dir / "recordings" / organization.to_string() / user.to_string();
}

// The listing reads every document of the folder, which may be hundreds of
// megabytes: it runs on the blocking pool, never on the window's thread.
Command list_local_automation_recordings() {
  return task_command(
      "list_local_automation_recordings", [](Context& ctx, Invocation inv) -> boost::asio::awaitable<Outcome> {
        OSTRELIN_CO_TRY(auto organization_id, read_argument(inv, "organizationId", common::json::read_string));
        OSTRELIN_CO_TRY(auto user_id, read_argument(inv, "userId", common::json::read_string));
        OSTRELIN_CO_TRY(auto account_id, read_argument(inv, "accountId", common::json::read_string));
        auto read = [&ctx, &organization_id, &user_id, &account_id] {
          return list(ctx.app, organization_id, user_id, account_id);
        };
        auto documents = co_await ctx.runtime.blocking(read);
        if (!documents) co_return reject(documents.error());
        co_return std::move(*documents);
      });
}

Command delete_local_automation_recording() {
  return immediate_command("delete_local_automation_recording", [](Context& ctx, const Invocation& inv) -> Outcome {
    OSTRELIN_TRY(auto organization_id, read_argument(inv, "organizationId", common::json::read_string));
    OSTRELIN_TRY(auto user_id, read_argument(inv, "userId", common::json::read_string));
    OSTRELIN_TRY(auto recording_id, read_argument(inv, "recordingId", common::json::read_string));
    if (auto removed = remove(ctx.app, organization_id, user_id, recording_id); !removed)
      return reject(removed.error());
    return OrderedJson(nullptr);
  });
}

}  // namespace shell::commands
