// The font cache that cairo's text rendering fills through fontconfig
// lives until the process ends; LeakSanitizer would report it as a leak
// of every test that draws a plot. The sanitizer reads this hook at exit.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libcairo.so\nleak:libpango\n";
}
