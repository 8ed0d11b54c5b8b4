/*
 * Stores, checks and revokes job tokens in a tab-separated file beside the site's configuration
 * file. makeToken and revokeToken each read the whole list with readTokens, change it in memory
 * and write it back whole through writeTokens. writeTokens replaces the file by renaming a
 * finished temporary file over it, so a reader sees either the old list or the new one. A token's
 * secret never reaches the file: only a random salt and the SHA-256 of the salt, a colon and the
 * secret's hex digits are kept, and checkToken recomputes that hash from the typed text.
 * logInWithToken reads the token text, checks it and its rights, audits any refusal and sets the
 * session variables.
 */
#include "tools/admin/job_tokens.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/cp874.h"
#include "core/runtime.h"
#include "core/text.h"
#include "core/value.h"
#include "shell/trustee.h"
#include "tools/admin/admin_login.h"
#include "tools/admin/password_input.h"
#include "tools/admin/rights_text.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

namespace fs = std::filesystem;

namespace {

// The buffer has room for the terminating NUL that sodium_bin2hex writes, and pop_back drops it,
// so 16 salt bytes give 32 characters.
std::string hex(const unsigned char* bytes, std::size_t n) {
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, n);
  out.pop_back();
  return out;
}

// The hash of "SALT:SECRET" as 64 hex digits; the same salt and secret text always give the same
// digits, which is what lets checkToken match a typed token.
std::string saltedHash(const std::string& saltHex, const std::string& secret) {
  std::string both = saltHex + ":" + secret;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(both.data()), both.size());
  return hex(digest, sizeof digest);
}

// sodium_init returns 1 when libsodium has already started, so calling this before each use is
// harmless; only a negative result fails.
void startSodium() {
  if (sodium_init() < 0) throw std::runtime_error(tr("the cryptography library cannot start"));
}

// One token a line: CODE, rights, date made, salt, hash, separated by tabs.
void writeTokens(const fs::path& siteDir, const std::vector<JobToken>& tokens) {
  std::string text = "# kelvo job tokens: code, rights, made, salt, salted SHA-256 of the secret. Made by kelvo-admin token.\n";
  for (const JobToken& t : tokens) {
    std::string rights;
    // Rights are written as a comma list of the right numbers held, so rights 1 and 3 give "1,3";
    // a token with none is written as "-", which readTokens reads back as an empty list.
    for (int n = 1; n <= Trustee::kRightCount; ++n)
      if (Trustee(t.trustee).has(n)) rights += (rights.empty() ? "" : ",") + std::to_string(n);
    text += t.code + "\t" + (rights.empty() ? "-" : rights) + "\t" + t.made + "\t" + t.salt + "\t" + t.hash + "\n";
  }
  // The mode and group of KELVO.INI without its write bits for others: 0600, or 0640 (0660)
  // on a site shared by a group.
  struct stat ini{};
  mode_t mode = 0600;
  gid_t gid = static_cast<gid_t>(-1);
  if (::stat(siteConfigFile(siteDir).c_str(), &ini) == 0) {
    // Only the group bits of the configuration file carry over: a group-readable KELVO.INI gives
    // 0640, a group-writable one 0660; without the file the token file stays 0600.
    mode = static_cast<mode_t>(0600 | (ini.st_mode & 0060));
    gid = ini.st_gid;
  }
  fs::path file = tokenFile(siteDir);
  // The temporary file sits in the same directory so that the rename below replaces KELVO.TOK in
  // one step; the process number keeps two concurrent writers apart.
  fs::path temp = file.parent_path() / (".KELVO.TOK-" + std::to_string(::getpid()));
  // The file is created 0600 so its contents are never open to others before fchmod sets the final
  // mode.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(temp.string() + ": " + std::strerror(errno));
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // A uid of -1 leaves the owner unchanged; only the group is set.
  if (gid != static_cast<gid_t>(-1) && ::fchown(fd, static_cast<uid_t>(-1), gid) != 0) {
    // another group than ours: the file stays the owner's alone
    mode = 0600;
  }
  // The fsync comes before the rename so that the new list is on disk before it takes the old
  // file's name.
  ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // close runs even after an earlier failure, so the descriptor is always released.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
    // errno is saved before unlink can change it, so the message names the first failure.
    int e = errno;
    ::unlink(temp.c_str());
    throw std::runtime_error(file.string() + ": " + std::strerror(e));
  }
}

}  // namespace

fs::path tokenFile(const fs::path& siteDir) { return siteConfigFile(siteDir).parent_path() / "KELVO.TOK"; }

std::vector<JobToken> readTokens(const fs::path& siteDir) {
  std::vector<JobToken> tokens;
  fs::path file = tokenFile(siteDir);
  std::error_code ec;
  // No file yet means no tokens, not an error.
  if (!fs::exists(file, ec)) return tokens;
  std::ifstream in(file);
  if (!in) throw std::runtime_error(file.string() + ": " + std::strerror(errno));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
    // Lines without exactly five tab-separated fields are skipped silently.
    if (f.size() != 5) continue;
    std::string error;
    // A rights list that trusteeFromList rejects gives the token no rights instead of failing the
    // whole read.
    std::optional<std::string> trustee = trusteeFromList(f[1] == "-" ? "" : f[1], &error);
    tokens.push_back({f[0], trustee.value_or(Trustee::none().text()), f[2], f[3], f[4]});
  }
  return tokens;
}

std::string makeToken(const fs::path& siteDir, const std::string& code, const std::string& trustee,
                      const std::string& today) {
  startSodium();
  // The new token is appended to the list just read. An existing token with the same code stays,
  // and both then match in checkToken until revokeToken removes every token of that code.
  std::vector<JobToken> tokens = readTokens(siteDir);
  unsigned char salt[16], secret[32];
  randombytes_buf(salt, sizeof salt);
  // The secret is 32 random bytes and the salt 16. The raw secret is wiped once its hex form
  // exists, and only that hex text is hashed.
  randombytes_buf(secret, sizeof secret);
  std::string secretHex = hex(secret, sizeof secret);
  sodium_memzero(secret, sizeof secret);
  JobToken t{code, trustee, today, hex(salt, sizeof salt), ""};
  t.hash = saltedHash(t.salt, secretHex);
  tokens.push_back(t);
  writeTokens(siteDir, tokens);
  // This is the job's token text, "CODE." followed by 64 hex digits; only its hash is stored, so
  // it cannot be shown again.
  return code + "." + secretHex;
}

bool revokeToken(const fs::path& siteDir, const std::string& code) {
  std::vector<JobToken> tokens = readTokens(siteDir), kept;
  for (const JobToken& t : tokens)
    if (t.code != code) kept.push_back(t);
  // When nothing matched, the file is left untouched.
  if (kept.size() == tokens.size()) return false;
  writeTokens(siteDir, kept);
  return true;
}

std::optional<JobToken> checkToken(const fs::path& siteDir, const std::string& text) {
  startSodium();
  std::string typed(trimBlanks(text));
  // The text is split at the last dot, so "NIGHT.ab…" gives the code "NIGHT" and the secret after
  // it. With no dot or an empty code, the token is refused before the file is read.
  std::size_t dot = typed.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string code = typed.substr(0, dot), secret = typed.substr(dot + 1);
  for (const JobToken& t : readTokens(siteDir)) {
    if (t.code != code) continue;
    std::string h = saltedHash(t.salt, secret);
    // The lengths are compared first because sodium_memcmp compares a fixed length, in a time that
    // does not depend on where the bytes differ.
    if (h.size() == t.hash.size() && sodium_memcmp(h.data(), t.hash.data(), h.size()) == 0) return t;
  }
  return std::nullopt;
}

int logInWithToken(Runtime& rt, const char* command, const fs::path& siteDir,
                   const std::optional<std::string>& tokenFilePath, const std::vector<int>& rights) {
  std::string text;
  if (tokenFilePath) {
    std::ifstream in(*tokenFilePath);
    // Only the first line of the token file is used.
    if (!in || !std::getline(in, text)) {
      std::fprintf(stderr, tr("kelvo-admin %s: cannot read the token from %s\n"), command, tokenFilePath->c_str());
      return 2;
    }
  } else {
    std::optional<std::string> line = readPassword("Token: ");
    if (!line) {
      std::fprintf(stderr, tr("kelvo-admin %s: the token is the first line of standard input\n"), command);
      return 2;
    }
    text = *line;
  }
  std::optional<JobToken> t;
  try {
    t = checkToken(siteDir, text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvo-admin %s: %s\n", command, e.what());
    return 1;
  }
  std::string typed(trimBlanks(text));
  // The code as typed, cut at the first dot and to six characters, names the token in the audit
  // trail without its secret. With no dot, find gives npos and the first six characters are kept.
  std::string named = typed.substr(0, std::min<std::size_t>(typed.find('.'), 6));
  if (!t) {
    std::fprintf(stderr, tr("kelvo-admin %s: the job token is not one of this site's (revoked, or of another site)\n"),
                 command);
    auditAdminAction(rt, command, "token refused", "unknown or revoked", named);
    return 1;
  }
  // Rights are checked in the caller's order; the first missing right is reported and audited, and
  // it ends the login.
  for (int n : rights) {
    if (Trustee(t->trustee).has(n)) continue;
    std::fprintf(stderr, tr("kelvo-admin %s: %s: the token %s lacks right %d\n"), command,
                 toUtf8Lossy(tis("คุณไม่มีอำนาจในหัวข้อนี้")).c_str(), t->code.c_str(), n);
    auditAdminAction(rt, command, "token refused", "lacks right " + std::to_string(n), t->code);
    return 1;
  }
  // CUSER and CSTAFF both take the token's code; CTRUSTEE takes its rights.
  rt.vars().setPublic("CUSER", Value::text(t->code));
  rt.vars().setPublic("CSTAFF", Value::text(t->code));
  rt.vars().setPublic("CTRUSTEE", Value::text(t->trustee));
  return 0;
}

}  // namespace kelvo::admin
