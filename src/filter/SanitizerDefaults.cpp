// Built into the filter only in the sanitizer build. The scheduler starts a
// filter with an environment of its own, so the leak checker's settings from
// the test run never reach it: the filter carries them itself. fontconfig's
// and Pango's caches live for the whole process and are not freed at exit;
// our own leaks are still reported. libcups keeps a few strings of a
// driverless queue's PPD cache (and the option array it builds while it marks
// the job's options) past ppdClose; the filter itself makes no option array
// but the one it frees. The C library's newlocale keeps the search path it
// makes from LOCPATH (set by tests with locales of their own). The summary of suppressions stays off, so that
// standard error holds only the filter's status lines.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\nleak:_ppdCacheCreateWithPPD\nleak:cupsAddOption\nleak:__argz_add_sep\n";
}

extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
