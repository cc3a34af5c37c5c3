// What the system's process table (/proc) tells of one process: the fields of
// its "stat" line the runtime needs to tell browsers and their helpers apart
// from processes that took over their ids.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runtime_engine {

struct ProcessStat {
  char state = '?';  // "R", "S", ... "Z" for a zombie
  long parent = 0;
  long group = 0;       // process group
  std::string started;  // start time in clock ticks since boot
};

// None when no such process exists (or its line cannot be read).
std::optional<ProcessStat> process_stat(long pid);

// Whether the process runs: it exists and is no zombie.
bool process_runs(long pid);

// The process's argument vector; empty when it cannot be read.
std::vector<std::string> process_arguments(long pid);

// The user id that owns the process; none when it does not exist.
std::optional<std::uint32_t> process_owner(long pid);

// The ids of every process in the table.
std::vector<long> process_ids();

}  // namespace runtime_engine
