// The pending update: the package of the last successful download waiting for
// installation, behind the update lock. The lock is only ever taken by
// try-lock: a second update operation fails at once instead of waiting.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "apps/desktop/shell/updates/update_record.hpp"
#include "common/async/gate.hpp"

namespace shell {

struct Downloaded {
  updates::UpdateRecord update;
  std::string release_id;  // exactly as the download was asked for
  std::filesystem::path path;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

struct UpdateState {
  common::AsyncMutex lock;
  std::optional<Downloaded> pending;  // only touched while `lock` is held
};

}  // namespace shell
