/*
 * Converts the program and every argument to QString and hands them to QProcess::startDetached,
 * returning whether it started.
 */
#include "ui/qt_launcher.h"

#include <QProcess>
#include <QStringList>

namespace kelvo::ui {

bool DetachedLauncher::start(const std::string& program, const std::vector<std::string>& args) {
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  return QProcess::startDetached(QString::fromStdString(program), list);
}

}  // namespace kelvo::ui
