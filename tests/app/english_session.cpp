// The converter's tests read its English texts, except the table of languages, which chooses the
// language of each case itself. Whatever session the suite runs in (a Japanese developer's
// LANG=ja_JP.UTF-8, say), the programs these tests start speak English.
#ifndef _WIN32
#include <cstdlib>

namespace {

const bool kEnglishSession = [] {
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    return true;
}();

} // namespace
#endif
