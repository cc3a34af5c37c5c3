// Builds the application context on a thread of its own with an 8 MiB stack
// and waits for it.
#pragma once

#include <memory>

#include "apps/desktop/shell/context/app_context.hpp"

namespace shell {

// The built context. A thread that cannot be created stops the program; a
// context that cannot be built ends it with status 101.
std::unique_ptr<context::AppContext> build_context_or_exit();

}  // namespace shell
