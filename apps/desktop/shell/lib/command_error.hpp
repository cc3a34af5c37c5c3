// The two error forms of commands: `CommandError` {"code", "message"} and a
// plain text. Both become the JSON value an invocation is rejected with.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace shell {

struct CommandError {
  std::string code;     // fixed upper-snake-case text, never built from input
  std::string message;  // the reason shown to the user

  // {"code": …, "message": …}
  nlohmann::ordered_json to_json() const;
};

}  // namespace shell
