/*
 * Hashes and checks user passwords with libsodium. The typed text is upper-cased and padded to six
 * characters before hashing or checking, and a stored value beginning "$argon2" is verified with
 * crypto_pwhash_str_verify. A blank stored value never matches, and any other value goes to
 * legacyPasswordMatches.
 */
#include "shell/passwords.h"

#include <sodium.h>

#include <stdexcept>

#include "core/text.h"

namespace kelvo {

// "ab" becomes "AB" followed by four blanks.
std::string normalisePassword(std::string_view typed) { return padRight(upperAscii(typed), 6); }

StoredPassword storedPasswordForm(std::string_view passW) {
  std::string_view v = rtrimBlanks(passW);
  if (trimBlanks(v).empty()) return StoredPassword::Blank;
  if (v.rfind("$argon2", 0) == 0) return StoredPassword::Hash;
  return StoredPassword::Legacy;
}

std::string hashPassword(std::string_view typed) {
  if (sodium_init() < 0) throw std::runtime_error("the password library cannot start");
  std::string pw = normalisePassword(typed);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, pw.data(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("not enough memory to hash a password");
  // The normalised copy is wiped as soon as the hash is made.
  sodium_memzero(pw.data(), pw.size());
  return out;
}

bool passwordMatches(std::string_view passW, std::string_view typed) {
  switch (storedPasswordForm(passW)) {
    case StoredPassword::Blank: return false;
    case StoredPassword::Legacy: return legacyPasswordMatches(passW, typed);
    case StoredPassword::Hash: break;
  }
  if (sodium_init() < 0) return false;
  // Trailing blanks of the stored field are stripped before verification.
  std::string stored(rtrimBlanks(passW));
  std::string pw = normalisePassword(typed);
  bool ok = crypto_pwhash_str_verify(stored.c_str(), pw.data(), pw.size()) == 0;
  sodium_memzero(pw.data(), pw.size());
  return ok;
}

bool legacyPasswordMatches(std::string_view, std::string_view) { return false; }

}  // namespace kelvo
