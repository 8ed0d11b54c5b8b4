#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kelvo::ui {

bool installTranslations(QCoreApplication& app) {
  // Qt's own catalogue first: ours is installed later and so is asked first, and it covers
  // what the program shows whether or not the system has Qt's.
  auto* qt = new QTranslator(&app);
  if (qt->load(QStringLiteral("qtbase_th"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  else
    delete qt;
  auto* own = new QTranslator(&app);
  if (!own->load(QStringLiteral(":/i18n/kelvo_th.qm"))) {
    delete own;
    return false;
  }
  QCoreApplication::installTranslator(own);
  return true;
}

}  // namespace kelvo::ui
