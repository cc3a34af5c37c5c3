/*
 * Validates and stores one screenshot as automation evidence. decode_image requires both ids to
 * parse as UUIDs, requires the data URL to start with the JPEG base64 prefix and stay within size
 * bounds, and strictly decodes a non-empty image. save writes the image to <app
 * data>/automation-evidence/<runId>/<commandId>.jpg and returns the path, the SHA-256 hex digest
 * and the byte count. It runs synchronously as an immediate command.
 */
#include "apps/desktop/shell/commands/evidence.hpp"

#include "apps/desktop/shell/lib/arguments.hpp"
#include "common/base64.hpp"
#include "common/digest.hpp"
#include "common/io/files.hpp"
#include "common/uuid.hpp"

namespace shell::commands {

namespace {

constexpr std::string_view kPrefix = "data:image/jpeg;base64,";
// The two limits agree: 8,000,000 characters minus the 23-character prefix leaves 7,999,977 base64
// characters, which decode to at most about 5,999,982 bytes, just under kMaxImage.
constexpr std::size_t kMaxDataUrl = 8'000'000;
constexpr std::size_t kMaxImage = 6'000'000;

CommandError invalid() { return {"AUTOMATION_EVIDENCE_INVALID", "invalid screenshot evidence"}; }
CommandError io(std::string message) { return {"AUTOMATION_EVIDENCE_IO", std::move(message)}; }

std::expected<std::string, CommandError> decode_image(const std::string& run_id, const std::string& command_id,
                                                      const std::string& data_url) {
  // Both ids are checked before any other work, because they later name a folder and a file.
  if (!common::parse_uuid(run_id) || !common::parse_uuid(command_id)) return std::unexpected(invalid());
  // The length is checked before anything is decoded.
  if (data_url.size() < kPrefix.size() || data_url.size() > kMaxDataUrl || !data_url.starts_with(kPrefix))
    return std::unexpected(invalid());
  auto image = common::base64::decode_strict(std::string_view(data_url).substr(kPrefix.size()));
  // A decode failure, an empty image or one over kMaxImage are all reported with the same
  // invalid() error.
  if (!image || image->empty() || image->size() > kMaxImage) return std::unexpected(invalid());
  return std::move(*image);
}

std::expected<OrderedJson, CommandError> save(Context& ctx, const std::string& run_id, const std::string& command_id,
                                              const std::string& data_url) {
  OSTRELIN_TRY(auto image, decode_image(run_id, command_id, data_url));
  auto data_dir = ctx.app.app_data_dir();
  if (!data_dir) return std::unexpected(io(data_dir.error()));
  // The ids name the folder and file as sent; as UUIDs they hold no separator.
  const auto folder = *data_dir / "automation-evidence" / run_id;
  // The run folder and its parents are created as needed; a failure is reported with the
  // AUTOMATION_EVIDENCE_IO code.
  if (auto made = common::files::create_folders(folder); !made)
    return std::unexpected(io(common::files::error_text(made.error())));
  // One file per command id, so saving the same run and command again overwrites the earlier
  // image.
  const auto path = folder / (command_id + ".jpg");
  // Written directly: created, or truncated when it exists.
  if (auto written = common::files::write_file(path, image, common::files::Access::owner); !written)
    return std::unexpected(io(common::files::error_text(written.error())));

  OrderedJson evidence = OrderedJson::object();
  evidence["path"] = path.string();
  // The digest and byte count describe the decoded JPEG bytes, not the data URL text.
  evidence["sha256"] = common::digest::sha256_hex(image);
  evidence["bytes"] = image.size();
  return evidence;
}

}  // namespace

Command save_automation_screenshot() {
  return immediate_command("save_automation_screenshot", [](Context& ctx, const Invocation& inv) -> Outcome {
    OSTRELIN_TRY(auto run_id, read_argument(inv, "runId", common::json::read_string));
    OSTRELIN_TRY(auto command_id, read_argument(inv, "commandId", common::json::read_string));
    OSTRELIN_TRY(auto data_url, read_argument(inv, "dataUrl", common::json::read_string));
    auto saved = save(ctx, run_id, command_id, data_url);
    if (!saved) return reject(saved.error());
    return std::move(*saved);
  });
}

}  // namespace shell::commands
