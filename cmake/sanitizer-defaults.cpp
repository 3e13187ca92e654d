// Default options of the sanitizer runtimes, read before main(). Every test that preloads
// libfaketime would otherwise stop at once: ASan insists on coming first in the link
// order, and a preloaded library comes before it.
#include "lsan-suppressions.h"

extern "C" {

const char *__asan_default_options()
{
    return "verify_asan_link_order=0:detect_leaks=1:detect_stack_use_after_return=1:"
           "check_initialization_order=1:abort_on_error=0";
}

const char *__lsan_default_options()
{
    return "print_suppressions=0";
}

// cmake/lsan.supp, as it was when the build was configured.
const char *__lsan_default_suppressions()
{
    return LsanSuppressions;
}

const char *__ubsan_default_options()
{
    return "suppressions=" VINTORA_UBSAN_SUPPRESSIONS ":print_stacktrace=1:halt_on_error=1";
}
}
