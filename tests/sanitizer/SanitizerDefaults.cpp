// Sanitizer settings built into every test executable of a DRV9_SANITIZE
// build, so that ctest needs no environment: stop at the first report, and
// leave alone the leaks that belong to third-party code.

extern "C" const char* __asan_default_options();
extern "C" const char* __ubsan_default_options();
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1";
}

// JUCE 7.0.5's JSON number parser overflows a signed 64-bit integer on a long
// run of digits (juce_JSON.cpp, parseNumber); the preset readers' hostile-text
// tests feed it exactly that. That one report is suppressed (file below).
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1:suppressions=" DRV9_UBSAN_SUPPRESSIONS;
}

// JUCE 7.0.5's LV2 hosting (lilv): a rescan reloads the LV2 world and drops
// the old plug-in class nodes without freeing them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:lilv_world_load_all\n"
           "leak:lilv_world_set_option\n";
}
