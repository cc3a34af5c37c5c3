// The Codex configuration editor over a user's config.toml: writing the
// program's entry (first byte odd) or removing it. An edited text must read
// back and hold the entry exactly once; removing it again changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop-mcp/install/codex_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  namespace install = desktop_mcp::install;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const install::CodexEntry entry{"http://127.0.0.1:4321/mcp", "Bearer token"};
  const bool writing = data[0] & 1;
  auto edited = install::edit_codex_entry(text, writing ? std::optional(entry) : std::nullopt);
  if (!edited || !*edited) return 0;
  const std::string once = **edited;
  // The result is a document the editor reads again, and a second pass of the
  // same edit has nothing left to do.
  auto again = install::edit_codex_entry(once, writing ? std::optional(entry) : std::nullopt);
  if (!again) std::abort();
  if (*again && **again != once) std::abort();
  return 0;
}
