/*
 * Builds commands and routes invocations. Names are indexed once, at construction; dispatch runs
 * immediate bodies on the caller's thread and task bodies as coroutines on the runtime. Either way
 * exactly one outcome reaches the resolver, and a thrown std::exception becomes a generic
 * rejection.
 */
#include "apps/desktop/shell/lib/dispatcher.hpp"

#include <fmt/format.h>
#include <iostream>
#include <stdexcept>

namespace shell {

Command immediate_command(std::string_view name, std::function<Outcome(Context&, const Invocation&)> body) {
  return Command{name, RunMode::immediate, std::move(body), {}};
}

Command task_command(std::string_view name, std::function<boost::asio::awaitable<Outcome>(Context&, Invocation)> body) {
  return Command{name, RunMode::task, {}, std::move(body)};
}

// by_name_ maps each name to its index in table_; the table must not change after this, or the
// indices and name views would point at the wrong entries.
Dispatcher::Dispatcher(Context context, std::vector<Command> table) : context_(context), table_(std::move(table)) {
  for (std::size_t i = 0; i < table_.size(); ++i) {
    if (!by_name_.emplace(table_[i].name, i).second) {
      throw std::logic_error(fmt::format("command {} registered twice", table_[i].name));
    }
  }
}

// For example, "x" gives "command x not found".
std::string Dispatcher::unknown_command_text(std::string_view name) {
  return fmt::format("command {} not found", name);
}

namespace {

// A body that throws is a fault of ours; the front end still gets an answer.
Outcome internal_failure(std::string_view name, const char* what) {
  // The exception text goes only to stderr. The front end gets a fixed text, e.g. "command health
  // failed unexpectedly".
  std::cerr << "command " << name << " failed: " << what << '\n';
  return reject(fmt::format("command {} failed unexpectedly", name));
}

}  // namespace

Dispatcher::Dispatch Dispatcher::dispatch(Invocation invocation, Resolver resolve) {
  auto found = by_name_.find(invocation.name);
  if (found == by_name_.end()) return Dispatch::unknown;
  const Command& command = table_[found->second];

  if (command.mode == RunMode::immediate) {
    Outcome outcome;
    try {
      outcome = command.immediate(context_, invocation);
    } catch (const std::exception& e) {
      outcome = internal_failure(command.name, e.what());
    }
    // Resolves before dispatch returns, so the caller sees the answer first.
    resolve(std::move(outcome));
    return Dispatch::handled;
  }

  // The coroutine captures this and a reference into table_, so the dispatcher must outlive every
  // spawned task. The invocation and resolver move into the coroutine frame.
  context_.runtime.spawn([this, &command, invocation = std::move(invocation),
                          resolve = std::move(resolve)]() mutable -> boost::asio::awaitable<void> {
    Outcome outcome;
    try {
      outcome = co_await command.task(context_, std::move(invocation));
    } catch (const std::exception& e) {
      outcome = internal_failure(command.name, e.what());
    }
    resolve(std::move(outcome));
  });
  // Handled means the task was started; its outcome arrives later from the runtime.
  return Dispatch::handled;
}

}  // namespace shell
