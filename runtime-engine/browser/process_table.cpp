/*
 * Reads Linux's /proc to describe processes by id. process_stat parses the stat line for state,
 * parent, group and start time, and process_runs builds on it. The owner comes from stat() on the
 * process's /proc directory, the argument list from the NUL-separated cmdline file, and the
 * process ids from the numeric entries of /proc. Callers combine these to tell a process apart
 * from one that took over its id.
 */
#include "runtime-engine/browser/process_table.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace runtime_engine {

namespace {

std::string proc_path(long pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

}  // namespace

std::optional<ProcessStat> process_stat(long pid) {
  // Ids at or below zero are refused, so no path such as /proc/0 or /proc/-1 is ever opened.
  if (pid <= 0) return std::nullopt;
  std::ifstream stat(proc_path(pid, "stat"));
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  // "pid (command) state ppid pgrp ...": the command may hold anything.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // Parsing resumes after the last ')', so spaces or parentheses in the command cannot shift
  // fields: "12 (a) b) S 1 12" gives state S, parent 1 and group 12.
  std::istringstream fields(text.substr(close + 1));
  ProcessStat out;
  std::string state;
  if (!(fields >> state >> out.parent >> out.group) || state.empty()) return std::nullopt;
  out.state = state.front();
  // Fields 6 to 21, then the start time (field 22).
  std::string field;
  // State, parent and group are fields 3 to 5, so counting resumes at 6 and only field 22 is kept.
  // A short line leaves started empty.
  for (int index = 6; index <= 22 && fields >> field; ++index) {
    if (index == 22) out.started = field;
  }
  return out;
}

bool process_runs(long pid) {
  auto stat = process_stat(pid);
  return stat && stat->state != 'Z';
}

std::vector<std::string> process_arguments(long pid) {
  std::ifstream file(proc_path(pid, "cmdline"), std::ios::binary);
  // Reads the whole file; a file that cannot be opened gives an empty text and so no arguments.
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t begin = 0;
  // Each NUL ends one argument. The trailing NUL ends the loop without adding an empty argument:
  // "a\0b\0" gives {"a", "b"}.
  while (begin < text.size()) {
    std::size_t end = text.find('\0', begin);
    if (end == std::string::npos) end = text.size();
    arguments.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return arguments;
}

std::optional<std::uint32_t> process_owner(long pid) {
  struct stat info {};
  // Returns the owner of the process's /proc directory.
  if (pid <= 0 || ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0) return std::nullopt;
  return info.st_uid;
}

std::vector<long> process_ids() {
  std::vector<long> ids;
  std::error_code error;
  // If /proc cannot be opened, the error is set and the list stays empty.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Only names made wholly of digits are process entries; names such as "self" are skipped.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    ids.push_back(std::stol(name));
  }
  return ids;
}

}  // namespace runtime_engine
