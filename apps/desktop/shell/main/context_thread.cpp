/*
 * Runs generate_app_context on a thread with an 8 MiB stack and joins that thread. A Job struct
 * carries either the context or an error text back to the caller, which aborts if the thread
 * cannot be made and exits with 101 if no context was built.
 */
#include "apps/desktop/shell/main/context_thread.hpp"

#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace shell {

namespace {

// 8 * 1024 * 1024 is 8,388,608 bytes.
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// The builder thread writes it; the caller reads it only after the join.
struct Job {
  std::unique_ptr<context::AppContext> context;
  std::string error;
};

// Catches every exception, so none leaves the thread function; each becomes an error text in the
// job.
void* build(void* data) {
  auto* job = static_cast<Job*>(data);
  try {
    auto built = context::generate_app_context();
    if (built) {
      job->context = std::move(*built);
    } else {
      job->error = built.error();
    }
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<context::AppContext> build_context_or_exit() {
  Job job;
  pthread_attr_t attributes;
  pthread_t thread;
  // The || stops at the first step that fails; any failure aborts.
  if (pthread_attr_init(&attributes) != 0 || pthread_attr_setstacksize(&attributes, kContextStackBytes) != 0 ||
      pthread_create(&thread, &attributes, &build, &job) != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  pthread_attr_destroy(&attributes);
  // Joining makes the builder's writes to job visible here.
  pthread_join(thread, nullptr);
  // A null context means the build failed; job.error says why.
  if (!job.context) {
    std::fprintf(stderr, "failed to create the generated application context: %s\n", job.error.c_str());
    std::exit(101);
  }
  return std::move(job.context);
}

}  // namespace shell
