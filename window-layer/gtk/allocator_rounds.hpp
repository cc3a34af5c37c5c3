// WebKit's allocator gives freed pages back to the system in rounds of its
// scavenger thread, every 100 ms for as long as anything was freed in the last
// seconds. A page that wakes once a second (the lease keeper's pass) frees
// something every second, so the scavenger of the window process and of its
// web process never rests: twenty wake-ups a second between them. A round a
// second gives the same pages back a little later. Where the library does not
// offer its period (another WebKit build), nothing changes.
#pragma once

#include <dlfcn.h>

namespace window_layer::gtk {

inline constexpr double kScavengerPeriodMs = 1000;

inline void lengthen_scavenger_rounds() {
  if (void* period = dlsym(RTLD_DEFAULT, "pas_scavenger_period_in_milliseconds")) {
    *static_cast<double*>(period) = kScavengerPeriodMs;
  }
}

}  // namespace window_layer::gtk
