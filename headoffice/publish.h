// Publishing a site's tables into the head office's PostgreSQL database, schema "kelvo".
//
// Each site table has a table of its own there (wdata, company, product, truckdt, cartype,
// subcon, audit, userlist), with the DBF's fields as lower-case columns plus the site's code,
// the deletion mark and an identity taken from the record's own contents, so that record
// numbers (which a pack changes) never matter:
//   wdata        TICKET1 + "|" + DTOS(DAYIN) + "|" + n
//   code tables  CODE + "|" + n
//   audit        every field, "|" between them, + "|" + n
// n counts the records of the same contents before it in record order (1 for the first), so
// that two records a site holds twice stay two rows. userlist never carries PASS_W.
//
// One publish is one transaction: the site's records are streamed by COPY into temporary
// tables and merged; only rows whose contents differ are written. A state file beside the
// site's tables (publish_state.h) remembers what each record was when last sent, so that a
// publish sends only the records changed or added since; a table that shrank, or whose
// records changed their identity, or without a state that fits the database, goes whole. Weighings and audit
// entries that left the site (a purge) stay, with at_site false and last_seen the time of
// the last publish that still found them; code table and user rows that left the site are
// removed. A publish killed at any point leaves the database as it was, and the next one
// makes it equal to the site. Two publishes of one site at once: the second is refused.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

struct pg_conn;

namespace kelvo {
class Runtime;
}

namespace kelvo::headoffice {

// The version of the schema this program makes and understands.
inline constexpr int kSchemaVersion = 1;

// A failure with the database's own reason (libpq's message), or a refusal. what() is
// English for logs; a program that speaks to people says it from reason() and its details
// in their language.
class PublishError : public std::runtime_error {
 public:
  enum class Reason {
    Database,        // the database refused or could not be reached: detail() is its reason
    SiteTable,       // a table of the site could not be opened: detail() names its file
    PublishRunning,  // another publish of the site detail() holds its lock
    NewerSchema,     // the database's schema is version(), newer than kSchemaVersion
    NoSchema,        // the database has no schema kelvo yet
  };
  PublishError(Reason reason, std::string detail, int version = 0);
  Reason reason() const { return reason_; }
  const std::string& detail() const { return detail_; }
  int version() const { return version_; }

 private:
  Reason reason_;
  std::string detail_;
  int version_;
};

// A connection to the head office database (a libpq connection string or URI; libpq reads
// the password from PGPASSFILE, ~/.pgpass or the environment). Throws PublishError.
class Connection {
 public:
  explicit Connection(const std::string& conninfo);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  pg_conn* get() const { return conn_; }

 private:
  pg_conn* conn_ = nullptr;
};

// Creates the schema when there is none and brings an older one up to kSchemaVersion.
// Throws PublishError when the database holds a newer schema than this program knows.
void prepareSchema(Connection& c);
// The schema version the database holds (0 when none).
int schemaVersion(Connection& c);

struct TableCounts {
  std::string table;  // lower case, as at head office
  long atSite = 0;    // records read at the site
  long written = 0;   // rows added or changed at head office
  long gone = 0;      // rows that left the site (kept or removed, as above)
  bool unchanged = false;  // every record is as the last publish sent it: nothing sent
};

struct PublishResult {
  std::vector<TableCounts> tables;
  // The state file that could not be written (the next publish sends whole tables), with
  // the system's reason; empty when it was written or there is none.
  std::string stateNotKept, stateReason;
};

// Publishes the site whose tables `rt` names (CDRV1, CDRV2; its decimals for the amounts)
// under `site`, keeping its state in `stateDir` (none when empty: every table goes whole).
// Throws PublishError (nothing changed at head office) or RuntimeError (a table of the site
// could not be read).
PublishResult publishSite(Runtime& rt, Connection& c, const std::string& site, const std::filesystem::path& stateDir);

}  // namespace kelvo::headoffice

namespace kelvo::headoffice {

// Tonnage, trips and amounts of the completed weighings (view kelvo.weighing, rows purged at
// their site included) whose weigh-out date lies from `from` to `to` (YYYY-MM-DD), grouped by
// "site", "day", "customer" or "product". The first row is the header. Throws PublishError.
std::vector<std::vector<std::string>> summary(Connection& c, const std::string& from, const std::string& to,
                                              const std::string& by);

}  // namespace kelvo::headoffice
