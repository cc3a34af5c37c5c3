// The single entry of the front end's named commands, independent of any
// window: it matches the name exactly, runs the body at once or as a task on
// the runtime, and delivers exactly one outcome through the resolver.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "apps/desktop/shell/lib/command_error.hpp"
#include "common/async/runtime.hpp"
#include "window-layer/app_handle.hpp"
#include "window-layer/state_registry.hpp"
#include "window-layer/window_page.hpp"

namespace shell {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// A result (the promise resolves) or a rejection value (the promise rejects).
using Outcome = std::expected<OrderedJson, OrderedJson>;

inline Outcome reject(const CommandError& error) { return std::unexpected(error.to_json()); }
inline Outcome reject(std::string text) { return std::unexpected(OrderedJson(std::move(text))); }

// An invocation whose payload came as raw bytes instead of JSON.
struct RawBytes {
  std::string bytes;
};

struct Invocation {
  std::string name;
  std::variant<Json, RawBytes> payload = Json::object();
  std::string window = "main";                                   // label of the calling window
  std::shared_ptr<const window_layer::PageLife> page = nullptr;  // the calling page; none for a caller without one

  // Whether the caller is still there to take the outcome: its window still
  // shows the page it called from (a caller without a page always is).
  bool caller_present() const { return !page || page->shown(); }
};

// What command bodies receive besides their arguments.
struct Context {
  common::Runtime& runtime;
  window_layer::AppHandle& app;
  window_layer::StateRegistry& states;
};

enum class RunMode { immediate, task };

struct Command {
  std::string_view name;
  RunMode mode;
  std::function<Outcome(Context&, const Invocation&)> immediate;
  std::function<boost::asio::awaitable<Outcome>(Context&, Invocation)> task;
};

Command immediate_command(std::string_view name, std::function<Outcome(Context&, const Invocation&)> body);
Command task_command(std::string_view name, std::function<boost::asio::awaitable<Outcome>(Context&, Invocation)> body);

using Resolver = std::function<void(Outcome)>;

class Dispatcher {
 public:
  Dispatcher(Context context, std::vector<Command> table);

  enum class Dispatch { handled, unknown };

  // Handles the invocation: an immediate command delivers its outcome before
  // this returns, a task command later from the runtime. An unknown name
  // delivers nothing and answers `unknown`.
  Dispatch dispatch(Invocation invocation, Resolver resolve);

  // The framework's rejection text for a name no command has.
  static std::string unknown_command_text(std::string_view name);

  const std::vector<Command>& table() const { return table_; }

 private:
  Context context_;
  std::vector<Command> table_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
};

}  // namespace shell
