/*
 * Reads and writes a rights string one byte per right, counted from 1, where 0x02 means the right
 * is held.
 */
#include "shell/trustee.h"

#include "core/runtime.h"

namespace kelvo {

Trustee Trustee::all() { return Trustee(std::string(kRightCount, kHeld)); }

Trustee Trustee::none() { return Trustee(std::string(kRightCount, ' ')); }

Trustee Trustee::ofCurrentUser(Runtime& rt) { return Trustee(rt.vars().text("CTRUSTEE")); }

bool Trustee::has(int right) const {
  return right >= 1 && static_cast<std::size_t>(right) <= text_.size() &&
         text_[static_cast<std::size_t>(right - 1)] == kHeld;
}

void Trustee::set(int right, bool held) {
  if (right < 1) return;
  auto at = static_cast<std::size_t>(right - 1);
  // Setting right 3 on a one-byte text first pads it with blanks to three bytes.
  if (text_.size() <= at) text_.resize(at + 1, ' ');
  text_[at] = held ? kHeld : ' ';
}

}  // namespace kelvo
