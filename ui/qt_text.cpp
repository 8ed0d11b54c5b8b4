#include "ui/qt_text.h"

namespace kelvo::ui {

std::string fromQt(const QString& s) {
  std::string out;
  for (QChar c : s) {
    try {
      out += toCp874(QString(c).toStdString());
    } catch (const TextConversionError&) {
      // a character the tables cannot store
    }
  }
  return out;
}

}  // namespace kelvo::ui
