/*
 * Turns off core dumps for the whole process; the system calls' results are discarded, so a
 * failure is silent.
 */
#include "app/process_guard.hpp"

#include <sys/resource.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace app {

void disableCoreDumps() noexcept {
    rlimit none{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &none);
#if defined(__linux__)
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

}  // namespace app
