// The language kelvo-admin speaks: that of the locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG,
// as GNU gettext reads them), Thai under a Thai locale and English otherwise. The English
// texts in the code are the keys of the catalogue po/th.po; texts that already are the
// program's Thai stay Thai under every locale and are never passed through tr().
//
// Printf-style texts keep their conversions in the translation (msgfmt checks them), and
// the format_arg attributes let the compiler check the arguments against the English text.
#pragma once

#include <string>

// Marks a text for the catalogue where it cannot be translated yet (a command's usage and
// help in its static table); it is translated with tr() where it is printed.
#define N_(english) english

namespace kelvo::admin {

// The gettext domain, the name of the catalogue files (kelvo-admin.mo).
inline constexpr const char* kTextDomain = "kelvo-admin";

// Reads the locale and finds the catalogues: the build tree's beside the program (so that
// the tests and the demo speak Thai without an install), otherwise the installed ones.
// Called once, first thing in main.
void setUpTranslation();

// The text in the locale's language; `english` itself when there is no translation.
const char* tr(const char* english) __attribute__((format_arg(1)));
// The same for a text that names a count: `singular` when n is 1, `plural` otherwise in
// English (Thai has one form for both).
const char* trn(const char* singular, const char* plural, unsigned long n) __attribute__((format_arg(1)))
__attribute__((format_arg(2)));

// printf into a string, for messages put together before they are printed.
std::string textf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kelvo::admin
