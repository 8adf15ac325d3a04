// ThreadSanitizer settings built into the test executables of a DRV9_TSAN
// build, so that ctest needs no environment: stop at the first report, and
// leave alone the reports that belong to third-party code (file below).

extern "C" const char* __tsan_default_options();

extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1:suppressions=" DRV9_TSAN_SUPPRESSIONS;
}
