// Thai for Qt's own dialogs (print, page set-up, print preview, file, font, the standard
// buttons): the program's catalogue kelvo_th.qm, built from translations/kelvo_th.ts and
// carried inside the program, and Qt's own Thai catalogue where the system has one.
// Installed once at start-up, before the first window.
#pragma once

class QCoreApplication;
class QTranslator;

namespace kelvo::ui {

// Loads and installs the catalogues into `app`; the translators live as children of `app`.
// False when the program's own catalogue could not be loaded (a broken build).
bool installTranslations(QCoreApplication& app);

}  // namespace kelvo::ui
