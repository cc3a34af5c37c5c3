/*
 * Answers the health command at once with a fixed object whose status is "ok" and whose service is
 * "ostrelin-desktop".
 */
#include "apps/desktop/shell/commands/health.hpp"

namespace shell::commands {

Command health() {
  return immediate_command("health", [](Context&, const Invocation&) -> Outcome {
    OrderedJson response = OrderedJson::object();
    response["status"] = "ok";
    response["service"] = "ostrelin-desktop";
    return response;
  });
}

}  // namespace shell::commands
