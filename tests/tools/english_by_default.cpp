// The tool tests compare kelvo-admin's English texts, and kelvo-admin speaks the locale's
// language: every program these tests start runs under C.UTF-8, whatever the locale of the
// person running them. The language tests name their locale in the child's own environment.
#include <cstdlib>

namespace {

const bool kEnglishChildren = [] {
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::unsetenv("LANGUAGE");
  return true;
}();

}  // namespace
