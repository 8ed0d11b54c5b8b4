// How a password is stored in PASS_W and checked. A password is 6 characters, letters in
// upper case, blank-padded. It is stored as a salted Argon2id hash (libsodium's
// crypto_pwhash_str form, about 100 characters, salt and parameters included). Tables of
// earlier installations may hold a 6-character value enciphered by a routine we do not
// have; such a value is recognised and handed to legacyPasswordMatches(), which cannot
// verify it and so refuses it (docs/passwords.md says why and what an administrator does).
#pragma once

#include <string>
#include <string_view>

namespace kelvo {

enum class StoredPassword { Blank, Hash, Legacy };

// The password as stored and compared: upper case, cut or blank-padded to 6 characters.
std::string normalisePassword(std::string_view typed);

StoredPassword storedPasswordForm(std::string_view passW);

// The hash form of a password (normalised first). Costs about a tenth of a second and
// 64 MiB by design. Throws std::runtime_error when the library cannot run.
std::string hashPassword(std::string_view typed);

// True when `typed` is the password stored in `passW`. A blank stored password never matches.
bool passwordMatches(std::string_view passW, std::string_view typed);

// The check of a value in the old enciphered form. The encipherment of the old installations
// is not known, so no typed password can be proven to match: always false.
bool legacyPasswordMatches(std::string_view passW, std::string_view typed);

// The width PASS_W needs for the hash form.
inline constexpr int kPasswordFieldWidth = 128;

}  // namespace kelvo
