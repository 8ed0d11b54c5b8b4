/*
 * Builds the table engine's error description: both codes and the texts as given, always under the
 * "DBF" subsystem.
 */
#include "storage/storage_error.h"

namespace kelvo {

ErrorDescription storageError(int genCode, int subCode, std::string description, std::string fileName) {
  ErrorDescription d;
  d.genCode = genCode;
  d.subsystem = "DBF";
  d.subCode = subCode;
  d.description = std::move(description);
  d.fileName = std::move(fileName);
  return d;
}

}  // namespace kelvo
