#include "apps/desktop/shell/commands/recordings.hpp"

#include "apps/desktop/shell/lib/arguments.hpp"
#include "common/io/files.hpp"
#include "common/uuid.hpp"

namespace shell::commands {

namespace {

namespace fs = std::filesystem;

CommandError failure(std::string message) { return {"RECORDING_ERROR", std::move(message)}; }

std::expected<common::Uuid, CommandError> parse_id(const std::string& text) {
  auto id = common::parse_uuid(text);
  if (!id) return std::unexpected(failure(id.error()));
  return *id;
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
    auto text = common::files::read_file(path);
    if (!text) return std::unexpected(failure(common::files::error_text(text.error())));
    auto document = common::json::parse_text(*text);
    if (!document) return std::unexpected(failure(document.error()));
    if (!account_id.empty()) {
      auto owner = document->is_object() ? document->find("accountId") : document->end();
      if (!document->is_object() || owner == document->end() || !owner->is_string() ||
          owner->get_ref<const std::string&>() != account_id)
        continue;
    }
    documents.push_back(OrderedJson(*document));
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

Command list_local_automation_recordings() {
  return immediate_command("list_local_automation_recordings", [](Context& ctx, const Invocation& inv) -> Outcome {
    OSTRELIN_TRY(auto organization_id, read_argument(inv, "organizationId", common::json::read_string));
    OSTRELIN_TRY(auto user_id, read_argument(inv, "userId", common::json::read_string));
    OSTRELIN_TRY(auto account_id, read_argument(inv, "accountId", common::json::read_string));
    auto documents = list(ctx.app, organization_id, user_id, account_id);
    if (!documents) return reject(documents.error());
    return std::move(*documents);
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
