// The two error forms of commands: `CommandError` {"code", "message"} and a
// plain text. Both become the JSON value an invocation is rejected with.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "runtime-engine/error/error.hpp"

namespace shell {

struct CommandError {
  std::string code;     // fixed upper-snake-case text, never built from input
  std::string message;  // the reason shown to the user

  // The code of the error's kind and its display text.
  static CommandError from(const runtime_engine::RuntimeError& error);

  // {"code": …, "message": …}
  nlohmann::ordered_json to_json() const;
};

}  // namespace shell
