// Job tokens: what a scheduled command (a nightly report, a backup job) logs in with instead
// of a user's password, so that no password lies in a file for the job. A token belongs to
// one site, acts under a code of its own with the rights it was made with, and is shown once
// when made: the site keeps only a salted SHA-256 of its secret (the secret is 32 random
// bytes, so no slow password hash is needed) in KELVO.TOK beside KELVO.INI, readable only by
// the site's owner (and its group on a shared site, as KELVO.INI). Revoking removes it.
//
// The token's text is "CODE.SECRET" (SECRET 64 hexadecimal digits): whoever holds it may do
// what its rights allow, so it is kept as a secret file of the job's account (mode 0600).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvo {
class Runtime;
}

namespace kelvo::admin {

struct JobToken {
  std::string code;     // code page 874, upper case, 1 to 6 characters
  std::string trustee;  // the rights, as the user table's TRUSTEE field holds them
  std::string made;     // YYYY-MM-DD
  std::string salt, hash;  // hexadecimal
};

std::filesystem::path tokenFile(const std::filesystem::path& siteDir);
// The tokens of the site; none when it has no KELVO.TOK. Throws std::runtime_error when the
// file cannot be read.
std::vector<JobToken> readTokens(const std::filesystem::path& siteDir);

// Makes a token for `code`: stores it and returns the text to give the job. Throws
// std::runtime_error when the file cannot be written (it is then as it was).
std::string makeToken(const std::filesystem::path& siteDir, const std::string& code, const std::string& trustee,
                      const std::string& today);
// Removes `code`'s token; false when there is none.
bool revokeToken(const std::filesystem::path& siteDir, const std::string& code);

// The token `text` checked against the site's: the token when it matches one.
std::optional<JobToken> checkToken(const std::filesystem::path& siteDir, const std::string& text);

// Logs a job in with a token, as logInForCommand logs a user in: the token from the first
// line of standard input (`tokenFile` empty) or from `tokenFile`. Sets CUSER to the token's
// code, CSTAFF and CTRUSTEE to its rights; returns 0, or an exit code after a message (a
// refusal is written to the audit trail).
int logInWithToken(Runtime& rt, const char* command, const std::filesystem::path& siteDir,
                   const std::optional<std::string>& tokenFilePath, const std::vector<int>& rights);

}  // namespace kelvo::admin
