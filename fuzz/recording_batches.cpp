// A recording's event batches as an extension sends them: merged one after
// another (batches separated by NUL bytes) into a recording document stored
// in a scratch folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "automation-bridge/recording/recorder.hpp"

namespace {

const std::filesystem::path& scratch() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrelin-fuzz-recording-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  automation_bridge::Recorder recorder(scratch() / "recording.json",
                                       {{"recordingId", "rec-1"}, {"sessionId", "session-1"}});
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    const auto batch = nlohmann::json::parse(rest.substr(0, end), nullptr, false);
    if (!batch.is_discarded()) (void)recorder.accept(batch);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return 0;
}
