/*
 * Turns a runtime error into a CommandError and writes it as ordered JSON, so "code" always comes
 * before "message".
 */
#include "apps/desktop/shell/lib/command_error.hpp"

namespace shell {

CommandError CommandError::from(const runtime_engine::RuntimeError& error) {
  return CommandError{std::string(error.code()), error.display()};
}

nlohmann::ordered_json CommandError::to_json() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["code"] = code;
  out["message"] = message;
  return out;
}

}  // namespace shell
