// Where the system's code-page-874 text meets Qt's Unicode strings. Undefined bytes show as
// the replacement character rather than vanishing; text typed by the operator that code
// page 874 cannot hold is dropped character by character (the field cannot store it).
#pragma once

#include <QString>
#include <string>

#include "core/cp874.h"

namespace kelvo::ui {

inline QString qs(const std::string& cp874) { return QString::fromStdString(toUtf8Lossy(cp874)); }

std::string fromQt(const QString& s);

}  // namespace kelvo::ui
