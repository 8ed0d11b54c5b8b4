// The log-in of kelvo-admin's administrative commands (passwd, user, purge, restore, import,
// pack, audit --purge, transfer pull): the user named by --user logs in with the password on
// the first line of standard input, as at the program's log-in, and must hold the rights the
// command needs. Without it anyone whose account can write the site's folder could give
// themselves every right through this tool.
//
// Every refused attempt and every administrative action done is one entry of the site's
// audit trail (the table Audit of the data directory): who, when, the command, and what was
// refused or done. These entries are written whatever "Audit" of "Misc" says: they record
// who used the administrator's tool, not edits of weighings.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace kelvo {
class Runtime;
}

namespace kelvo::admin {

// The rights a command needs, by number (1-14), and how --help names them.
struct CommandRights {
  std::vector<int> rights;
  // "right 6 (file management)"-like text for the usage lines and messages.
  std::string describe() const;
};

// Logs the user `user` (as typed, UTF-8) in on the site whose table and data directories
// CDRV1 and CDRV2 of `rt` name: the password is read from standard input (without echo on
// a terminal). Returns 0 when the user is identified and holds every right needed (CUSER,
// CSTAFF and CTRUSTEE are then set); otherwise an exit code after a message on standard
// error: 2 when no --user was given or standard input holds no password, 1 for a wrong code
// or password, an old-form password, or a right lacking. A refusal is recorded in the audit
// trail. `ownPassword`: the code whose password the command changes; that user needs no
// right to change their own (code page 874, as the user table holds it). `passwordRead`, when
// given, receives the password line as typed, for a command that presents it elsewhere.
int logInForCommand(Runtime& rt, const char* command, const std::optional<std::string>& user,
                    const CommandRights& needed, const std::optional<std::string>& ownPassword = std::nullopt,
                    std::string* passwordRead = nullptr);

// Records in the audit trail that `command` did `outcome` to `subject` (ASCII or code page
// 874, each cut to the audit table's 20 characters), by `staff` (the logged-in user when
// empty). A trail that cannot be written is told on standard error; the command's work
// stands.
void auditAdminAction(Runtime& rt, const std::string& command, const std::string& subject, const std::string& outcome,
                      const std::string& staff = {});

}  // namespace kelvo::admin
