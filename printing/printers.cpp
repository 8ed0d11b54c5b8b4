/*
 * Gives the workstation's Printers component and its plugged-in print service, raising
 * std::logic_error when none was plugged in.
 */
#include "printing/printers.h"

#include <stdexcept>

#include "core/runtime.h"

namespace kelvo::printing {

PrintService& Printers::service() {
  if (!service_) throw std::logic_error("no print service is plugged into this workstation");
  return *service_;
}

Printers& printers(Runtime& rt) { return rt.component<Printers>(); }

}  // namespace kelvo::printing
