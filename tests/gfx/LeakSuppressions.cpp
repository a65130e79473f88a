// fontconfig keeps its patterns behind offsets into its cache files, which
// the leak checker of the sanitizer run cannot follow: everything it holds
// would be reported as leaked. Tearing fontconfig down at exit is no way out,
// since Pango's font map may still hold cache references then. So the leak
// checker is told to pass over what fontconfig allocates; leaks of our own
// code are still reported.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
