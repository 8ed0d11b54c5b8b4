#include "headoffice/publish.h"

#include <libpq-fe.h>
#include <sodium.h>

#include <cstdio>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <system_error>

#include "core/cp874.h"
#include "core/error.h"
#include "core/text.h"
#include "core/value.h"
#include "headoffice/publish_state.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "weighing/amounts.h"

namespace kelvo::headoffice {

namespace {

// The tables published, by their definition's file name.
const char* const kPublished[] = {"WData", "Company", "Product", "TruckDT", "Cartype", "Subcon", "Audit", "Userlist"};

// The derived figures of wdata, in the order computeAmounts gives them.
const char* const kDerived[] = {"net", "unit", "qty", "amount", "total", "amvat", "gtotal"};

bool keepsHistory(const TableDef& def) { return def.file == "WData" || def.file == "Audit"; }
bool secretField(const DbfField& f) { return iequals(f.name, "PASS_W"); }

std::string lower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}
std::string sqlName(const std::string& identifier) { return "\"" + identifier + "\""; }

std::vector<const DbfField*> publishedFields(const TableDef& def) {
  std::vector<const DbfField*> out;
  for (const DbfField& f : def.fields)
    if (!secretField(f)) out.push_back(&f);
  return out;
}

std::string sqlType(const DbfField& f) {
  switch (f.type) {
    case 'N':
    case 'F': return "numeric(" + std::to_string(f.width) + "," + std::to_string(f.decimals) + ")";
    case 'D': return "date";
    case 'L': return "boolean";
    default: return "text";
  }
}

// The columns written from a site's record, in COPY order.
std::vector<std::string> dataColumns(const TableDef& def) {
  std::vector<std::string> cols = {"site", "ident", "deleted"};
  for (const DbfField* f : publishedFields(def)) cols.push_back(lower(f->name));
  if (def.file == "WData")
    for (const char* d : kDerived) cols.push_back(d);
  return cols;
}

std::string joined(const std::vector<std::string>& cols, const std::string& prefix = {}) {
  std::string out;
  for (const std::string& c : cols) out += (out.empty() ? "" : ", ") + prefix + sqlName(c);
  return out;
}

struct Result {
  PGresult* r;
  explicit Result(PGresult* p) : r(p) {}
  ~Result() { PQclear(r); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
};

std::string reason(PGconn* c) { return std::string(rtrimBlanks(trimBlanks(PQerrorMessage(c)))); }

// Runs `sql` with text parameters; throws with the server's reason unless it succeeded.
std::unique_ptr<Result> exec(PGconn* c, const std::string& sql, const std::vector<std::string>& params = {}) {
  std::vector<const char*> values;
  for (const std::string& p : params) values.push_back(p.c_str());
  auto r = std::make_unique<Result>(PQexecParams(c, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                                 values.data(), nullptr, nullptr, 0));
  ExecStatusType s = PQresultStatus(r->r);
  if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && s != PGRES_COPY_IN) {
    std::string why = PQresultErrorMessage(r->r);
    throw PublishError(PublishError::Reason::Database, std::string(rtrimBlanks(why.empty() ? reason(c) : why)));
  }
  return r;
}

std::string tableDdl(const TableDef& def) {
  std::string t = lower(def.file);
  std::string sql = "CREATE TABLE kelvo." + sqlName(t) + " (site text NOT NULL, ident text NOT NULL, deleted boolean NOT NULL";
  for (const DbfField* f : publishedFields(def)) sql += ", " + sqlName(lower(f->name)) + " " + sqlType(*f);
  if (def.file == "WData")
    for (const char* d : kDerived) sql += ", " + sqlName(d) + " numeric";
  sql += ", published timestamptz NOT NULL, at_site boolean NOT NULL DEFAULT true, last_seen timestamptz,"
         " PRIMARY KEY (site, ident))";
  return sql;
}

// Version 1: the tables, the table of sites and the views for reporting.
void createVersion1(PGconn* c) {
  for (const char* name : kPublished) exec(c, tableDdl(*findTable(name)));
  exec(c,
       "CREATE TABLE kelvo.site (site text PRIMARY KEY, first_publish timestamptz NOT NULL,"
       " last_publish timestamptz NOT NULL, publishes integer NOT NULL)");
  // Completed weighings with the names of their codes: what head office reports start from.
  // The digest of each table as last published (tableDigest).
  exec(c, "CREATE TABLE kelvo.site_table (site text NOT NULL, tbl text NOT NULL, digest text NOT NULL, PRIMARY KEY (site, tbl))");
  exec(c,
       "CREATE VIEW kelvo.weighing AS SELECT w.site, w.ticket1, w.ticket2, w.dayin, w.dayout, w.truck,"
       " w.company, c.name AS company_name, w.product, p.name AS product_name, w.cartype, w.subcon,"
       " w.w1, w.w2, w.net, w.unit, w.qty, w.price, w.amount, w.total, w.amvat, w.gtotal, w.at_site, w.last_seen"
       " FROM kelvo.wdata w"
       " LEFT JOIN kelvo.company c ON c.site = w.site AND c.code = w.company AND NOT c.deleted"
       " LEFT JOIN kelvo.product p ON p.site = w.site AND p.code = w.product AND NOT p.deleted"
       " WHERE w.stat = '2' AND NOT w.deleted");
  exec(c,
       "CREATE VIEW kelvo.daily_total AS SELECT site, dayout AS day, count(*) AS trips, sum(net) AS net,"
       " sum(gtotal) AS gtotal FROM kelvo.weighing GROUP BY site, dayout");
}

// COPY's text form of one value: backslash, tab, newline and carriage return escaped.
void appendCopyText(std::string& out, std::string_view s) {
  for (char ch : s) {
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += ch;
    }
  }
}

std::string figure(double v, int places) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

// A field's value as head office stores it; nothing for SQL NULL (an empty date).
std::optional<std::string> columnText(const DbfField& f, const Value& v) {
  switch (v.type()) {
    case Value::Type::Text: return toUtf8Lossy(rtrimBlanks(v.asText()));
    case Value::Type::Number: return std::string(trimBlanks(formatNumber(v.num(), f.width, f.decimals)));
    case Value::Type::Date:
      if (v.asDate().empty()) return std::nullopt;
      return v.asDate().dtos();
    case Value::Type::Logical: return std::string(v.asLogical() ? "t" : "f");
    default: return std::nullopt;
  }
}

// COPY's data, sent on in pieces as it grows; or, `held`, kept until finish() (rows that
// may yet be given up).
class CopyStream {
 public:
  explicit CopyStream(PGconn* c, bool held = false) : c_(c), held_(held) {}
  void field(const std::optional<std::string>& text) {
    if (!first_) buf_ += '\t';
    first_ = false;
    if (text)
      appendCopyText(buf_, *text);
    else
      buf_ += "\\N";
  }
  void endRow() {
    buf_ += '\n';
    first_ = true;
    if (!held_ && buf_.size() >= 1 << 16) flush();
  }
  void finish() {
    flush();
    if (PQputCopyEnd(c_, nullptr) != 1) throw PublishError(PublishError::Reason::Database, reason(c_));
    Result r(PQgetResult(c_));
    if (PQresultStatus(r.r) != PGRES_COMMAND_OK)
      throw PublishError(PublishError::Reason::Database, std::string(rtrimBlanks(PQresultErrorMessage(r.r))));
    while (PGresult* more = PQgetResult(c_)) PQclear(more);
  }

 private:
  void flush() {
    if (!buf_.empty() && PQputCopyData(c_, buf_.data(), static_cast<int>(buf_.size())) != 1)
      throw PublishError(PublishError::Reason::Database, reason(c_));
    buf_.clear();
  }
  PGconn* c_;
  bool held_;
  std::string buf_;
  bool first_ = true;
};

// One site table open for reading: its records as head office rows, with their identity.
class SiteTable {
 public:
  SiteTable(Runtime& rt, const TableDef& def) : def_(def), w_(workAreas(rt)) {
    w_.select(0);
    std::string file = rt.vars().text(def.dirVariable) + def.file;
    if (!openReadOnly(rt, file, 5, def.alias))
      throw PublishError(PublishError::Reason::SiteTable, toUtf8Lossy(file));
    a_ = &w_.current();
    const auto& fields = a_->table().fields();
    // A table of an earlier installation may lack a field of today's definition: it goes as NULL.
    for (const DbfField* f : publishedFields(def)) {
      int found = -1;
      for (std::size_t i = 0; i < fields.size(); ++i)
        if (!secretField(fields[i]) && iequals(fields[i].name, f->name)) found = static_cast<int>(i);
      byDefinition_.push_back(found);
    }
    texts_.resize(byDefinition_.size());
    ticket1_ = a_->fieldIndex("TICKET1");
    dayin_ = a_->fieldIndex("DAYIN");
    code_ = a_->fieldIndex("CODE");
    if (wdata()) decimals_ = weighing::amountDecimals(rt);
    signature_ = std::to_string(a_->table().recordLength());
    for (const DbfField& f : fields)
      signature_ += "," + f.name + ":" + std::string(1, f.type) + std::to_string(f.width) + "." + std::to_string(f.decimals);
    if (wdata())
      signature_ += ";" + std::to_string(decimals_.amount) + "," + std::to_string(decimals_.unit) + "," +
                    std::to_string(decimals_.vat);
  }
  ~SiteTable() { a_->close(); }
  SiteTable(const SiteTable&) = delete;
  SiteTable& operator=(const SiteTable&) = delete;

  WorkArea& area() { return *a_; }
  // What the rows are made from besides the records: a state made with another is not used.
  const std::string& signature() const { return signature_; }

  // The identity key of the current record (its identity without the count n).
  std::string key() {
    if (audit()) {
      readTexts();
      std::string k;
      for (const auto& t : texts_) k += t.value_or("") + "|";
      return k;
    }
    if (wdata()) return textOf(ticket1_) + "|" + textOf(dayin_);
    return textOf(code_);
  }
  std::string ident(const std::string& key, std::uint32_t n) const {
    return audit() ? key + std::to_string(n) : key + "|" + std::to_string(n);
  }

  // The current record as a row of COPY into the stage.
  void send(CopyStream& copy, const std::string& site, const std::string& ident) {
    readTexts();
    copy.field(site);
    copy.field(ident);
    copy.field(std::string(a_->deleted() ? "t" : "f"));
    for (const auto& t : texts_) copy.field(t);
    if (wdata()) {
      weighing::Amounts m = weighing::computeAmounts(weighing::recordAmountInputs(*a_), decimals_);
      copy.field(figure(m.net, m.places.net));
      copy.field(figure(m.unit, m.places.unit));
      copy.field(figure(m.qty, m.places.qty));
      copy.field(figure(m.amount, m.places.amount));
      copy.field(figure(m.total, m.places.total));
      copy.field(figure(m.amvat, m.places.amvat));
      copy.field(figure(m.gtotal, m.places.gtotal));
    }
    copy.endRow();
  }

 private:
  bool wdata() const { return def_.file == "WData"; }
  bool audit() const { return def_.file == "Audit"; }
  void readTexts() {
    if (textsOf_ == a_->recno()) return;
    const auto& fields = a_->table().fields();
    for (std::size_t k = 0; k < byDefinition_.size(); ++k) {
      if (byDefinition_[k] < 0) {
        texts_[k].reset();
        continue;
      }
      a_->readField(byDefinition_[k], v_);
      texts_[k] = columnText(fields[static_cast<std::size_t>(byDefinition_[k])], v_);
    }
    textsOf_ = a_->recno();
  }
  std::string textOf(int index) {
    if (index < 0) return {};
    a_->readField(index, v_);
    return columnText(a_->table().fields()[static_cast<std::size_t>(index)], v_).value_or("");
  }

  const TableDef& def_;
  WorkAreas& w_;
  WorkArea* a_ = nullptr;
  std::vector<int> byDefinition_;  // per published field of the definition, its index here or -1
  std::vector<std::optional<std::string>> texts_;
  std::uint32_t textsOf_ = 0;  // the record texts_ holds
  Value v_;
  int ticket1_ = -1, dayin_ = -1, code_ = -1;
  weighing::AmountDecimals decimals_{};
  std::string signature_;
};

// Counts the records of each identity key in record order: n of identity "key|n". Keys are
// told apart by a 64-bit digest, so that a million of them fit in little memory; two keys of
// one digest would only number their records together, which still gives each one identity.
class KeyCounter {
 public:
  std::uint32_t next(std::uint64_t key) { return ++seen_[key]; }

 private:
  std::unordered_map<std::uint64_t, std::uint32_t> seen_;
};

// The marks of every record of `t`; with `copy`, each record is also staged into it.
std::vector<RecordMark> markWhole(SiteTable& t, CopyStream* copy = nullptr, const std::string& site = {}) {
  std::vector<RecordMark> marks;
  KeyCounter counter;
  WorkArea& a = t.area();
  WorkArea::ReadAhead batches(a);
  for (a.goTop(); !a.eof(); a.skip()) {
    RecordMark m;
    m.bytes = recordDigest(a.recordBytes());
    std::string key = t.key();
    m.key = keyDigest(key);
    m.n = counter.next(m.key);
    if (copy) t.send(*copy, site, t.ident(key, m.n));
    marks.push_back(m);
  }
  return marks;
}

// The record digests of every record of `t`: what is compared with the last publish's.
std::vector<RecordDigest> digestWhole(SiteTable& t) {
  std::vector<RecordDigest> out;
  WorkArea& a = t.area();
  WorkArea::ReadAhead batches(a);
  for (a.goTop(); !a.eof(); a.skip()) out.push_back(recordDigest(a.recordBytes()));
  return out;
}

// Beyond so many changed records a table is sent whole: the changed rows are held in memory
// until they are known to keep their identities.
constexpr std::size_t kMostChanges = 50000;

// The rows of `t` that differ from `marks` (those of the last publish, which head office
// holds), held in `copy`; returns the new marks. Nothing when an identity may have moved (a
// changed record with another key, a new record with a key the table has had, fewer records
// than before) or too much changed: then the table goes whole.
std::optional<std::vector<RecordMark>> stageChanges(SiteTable& t, CopyStream& copy, const std::string& site,
                                                    std::vector<RecordMark> marks, long& sent) {
  // `marks` holds the last publish's marks until a changed record's own replace them.
  const std::size_t before = marks.size();
  std::vector<RecordDigest> now = digestWhole(t);
  if (now.size() < before) return std::nullopt;
  std::vector<std::uint32_t> changed;
  for (std::size_t i = 0; i < now.size(); ++i)
    if (i >= before || now[i] != marks[i].bytes) changed.push_back(static_cast<std::uint32_t>(i));
  if (changed.size() > kMostChanges) return std::nullopt;
  std::vector<std::uint64_t> oldKeys;
  std::unordered_set<std::uint64_t> newKeys;
  if (now.size() > before) {
    oldKeys.reserve(before);
    for (const RecordMark& m : marks) oldKeys.push_back(m.key);
    std::sort(oldKeys.begin(), oldKeys.end());
  }
  marks.resize(now.size());
  WorkArea& a = t.area();
  for (std::uint32_t i : changed) {
    a.goTo(i + 1);
    if (a.eof()) return std::nullopt;
    RecordMark m;
    m.bytes = recordDigest(a.recordBytes());
    std::string key = t.key();
    m.key = keyDigest(key);
    if (i < before) {
      if (m.key != marks[i].key) return std::nullopt;
      m.n = marks[i].n;
    } else {
      if (std::binary_search(oldKeys.begin(), oldKeys.end(), m.key) || !newKeys.insert(m.key).second)
        return std::nullopt;
      m.n = 1;
    }
    t.send(copy, site, t.ident(key, m.n));
    marks[i] = m;
    ++sent;
  }
  return marks;
}

// A digest of the whole table as head office holds it (its signature and its records'
// digests): a table whose digest is the one the last publish recorded has nothing to send.
std::string tableDigest(const std::string& signature, const std::vector<RecordMark>& marks) {
  std::string all = signature + "#" + std::to_string(marks.size()) + "#";
  all.reserve(all.size() + marks.size() * sizeof(RecordDigest));
  for (const RecordMark& m : marks) all.append(reinterpret_cast<const char*>(m.bytes.data()), m.bytes.size());
  RecordDigest d = recordDigest(all);
  char hex[2 * sizeof d + 1];
  sodium_bin2hex(hex, sizeof hex, d.data(), d.size());
  return hex;
}

// Merges the staged rows of `def` into head office; returns (written, gone). Only a stage
// holding the `whole` table tells which rows left the site.
std::pair<long, long> mergeTable(PGconn* c, const TableDef& def, const std::string& stage, const std::string& site,
                                 bool whole) {
  const std::string target = "kelvo." + sqlName(lower(def.file));
  std::vector<std::string> cols = dataColumns(def);
  std::vector<std::string> changing(cols.begin() + 2, cols.end());  // all but site and ident
  std::string set;
  for (const std::string& col : changing) set += sqlName(col) + " = EXCLUDED." + sqlName(col) + ", ";
  long written = std::atol(PQcmdTuples(
      exec(c,
           "INSERT INTO " + target + " AS t (" + joined(cols) + ", published, at_site, last_seen) SELECT " +
               joined(cols) + ", now(), true, NULL FROM " + stage + " ON CONFLICT (site, ident) DO UPDATE SET " + set +
               "published = now(), at_site = true, last_seen = NULL WHERE (" + joined(changing, "t.") +
               ", t.at_site) IS DISTINCT FROM (" + joined(changing, "EXCLUDED.") + ", true)")
          ->r));
  const std::string missing = " WHERE t.site = $1 AND NOT EXISTS (SELECT 1 FROM " + stage + " s WHERE s.ident = t.ident)";
  long gone = 0;
  if (!whole) return {written, gone};
  if (keepsHistory(def))
    gone = std::atol(PQcmdTuples(exec(c,
                                      "UPDATE " + target +
                                          " AS t SET at_site = false, last_seen ="
                                          " (SELECT last_publish FROM kelvo.site WHERE site = $1)" +
                                          missing + " AND t.at_site",
                                      {site})
                                     ->r));
  else
    gone = std::atol(PQcmdTuples(exec(c, "DELETE FROM " + target + " AS t" + missing, {site})->r));
  return {written, gone};
}

}  // namespace

namespace {

std::string englishText(PublishError::Reason reason, const std::string& detail, int version) {
  switch (reason) {
    case PublishError::Reason::Database: return detail;
    case PublishError::Reason::SiteTable: return "the site's table " + detail + " could not be opened";
    case PublishError::Reason::PublishRunning: return "another publish of site " + detail + " is running";
    case PublishError::Reason::NewerSchema:
      return "schema kelvo is version " + std::to_string(version) + ", newer than this program knows (" +
             std::to_string(kSchemaVersion) + "): update kelvo-admin";
    case PublishError::Reason::NoSchema: return "the database has no schema kelvo: no site has published into it";
  }
  return detail;
}

}  // namespace

PublishError::PublishError(Reason reason, std::string detail, int version)
    : std::runtime_error(englishText(reason, detail, version)),
      reason_(reason),
      detail_(std::move(detail)),
      version_(version) {}

Connection::Connection(const std::string& conninfo) {
  conn_ = PQconnectdb(conninfo.c_str());
  if (!conn_) throw PublishError(PublishError::Reason::Database, "out of memory");
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::string why = reason(conn_);
    PQfinish(conn_);
    conn_ = nullptr;
    throw PublishError(PublishError::Reason::Database, why);
  }
  // Messages of the server's notices (a NOTICE of CREATE ... IF NOT EXISTS) are no business
  // of the operator's.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
}

Connection::~Connection() {
  if (conn_) PQfinish(conn_);
}

int schemaVersion(Connection& c) {
  auto r = exec(c.get(),
                "SELECT CASE WHEN to_regclass('kelvo.schema_version') IS NULL THEN 0"
                " ELSE (SELECT coalesce(max(version), 0) FROM kelvo.schema_version) END");
  return std::atoi(PQgetvalue(r->r, 0, 0));
}

void prepareSchema(Connection& c) {
  PGconn* pg = c.get();
  exec(pg, "BEGIN");
  try {
    // One creator at a time: two sites publishing for the first time at once.
    exec(pg, "SELECT pg_advisory_xact_lock(hashtext('kelvo.schema'))");
    exec(pg, "CREATE SCHEMA IF NOT EXISTS kelvo");
    exec(pg, "CREATE TABLE IF NOT EXISTS kelvo.schema_version (version integer NOT NULL, made timestamptz NOT NULL)");
    int version = schemaVersion(c);
    if (version > kSchemaVersion) throw PublishError(PublishError::Reason::NewerSchema, {}, version);
    if (version < 1) createVersion1(pg);
    // Later versions: `if (version < 2) migrateTo2(pg);` and so on, each in this transaction.
    if (version < kSchemaVersion)
      exec(pg, "INSERT INTO kelvo.schema_version VALUES ($1, now())", {std::to_string(kSchemaVersion)});
    exec(pg, "COMMIT");
  } catch (...) {
    PQclear(PQexec(pg, "ROLLBACK"));
    throw;
  }
}

namespace {

// The database as the state file names it: the cluster's system identifier when this role
// may read it, and the database's name.
std::string databaseName(PGconn* pg) {
  std::string system;
  try {
    system = PQgetvalue(exec(pg, "SELECT system_identifier::text FROM pg_control_system()")->r, 0, 0);
  } catch (const PublishError&) {
    system = std::string(PQhost(pg) ? PQhost(pg) : "") + ":" + (PQport(pg) ? PQport(pg) : "");
  }
  return system + "\n" + PQgetvalue(exec(pg, "SELECT current_database()")->r, 0, 0);
}

// Temporary files of the state that a publish killed while writing it left behind (each as
// large as the state). An hour old, no publish is still writing them.
void removeAbandonedStates(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string prefix = file.filename().string() + ".tmp";
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    std::error_code timeError;
    auto written = fs::last_write_time(it->path(), timeError);
    if (!timeError && written < hourAgo) fs::remove(it->path(), timeError);
  }
}

}  // namespace

PublishResult publishSite(Runtime& rt, Connection& c, const std::string& site, const std::filesystem::path& stateDir) {
  PGconn* pg = c.get();
  PublishResult result;
  std::vector<TableCounts>& counts = result.tables;
  const std::string database = site + "\n" + databaseName(pg);
  const std::filesystem::path file = stateDir.empty() ? std::filesystem::path() : stateFile(stateDir, database);
  std::optional<PublishState> last;
  if (!file.empty()) {
    removeAbandonedStates(file);
    last = loadState(file);
  }
  PublishState next;
  exec(pg, "BEGIN");
  try {
    auto locked = exec(pg, "SELECT pg_try_advisory_xact_lock(hashtext('kelvo.publish'), hashtext($1))", {site});
    if (std::string(PQgetvalue(locked->r, 0, 0)) != "t")
      throw PublishError(PublishError::Reason::PublishRunning, site);
    // The state holds what head office has only if it was made by this database's last
    // publish of the site: the one whose first publish and serial are these.
    auto known = exec(pg,
                      "SELECT (extract(epoch FROM first_publish) * 1000000)::bigint::text, publishes"
                      " FROM kelvo.site WHERE site = $1",
                      {site});
    if (PQntuples(known->r) == 1) {
      next.database = database + "\n" + PQgetvalue(known->r, 0, 0);
      if (last && (last->database != next.database || last->serial != std::atoll(PQgetvalue(known->r, 0, 1))))
        last.reset();
    } else {
      last.reset();
    }
    for (const char* name : kPublished) {
      const TableDef& def = *findTable(name);
      std::string stage = sqlName("stage_" + lower(def.file));
      TableCounts tc;
      tc.table = lower(def.file);
      SiteTable t(rt, def);
      // The stage, made only for a table that has something to send: only the columns sent,
      // without the target's constraints.
      auto startCopy = [&] {
        exec(pg, "CREATE TEMP TABLE " + stage + " ON COMMIT DROP AS SELECT " + joined(dataColumns(def)) +
                     " FROM kelvo." + sqlName(lower(def.file)) + " WITH NO DATA");
        exec(pg, "COPY " + stage + " (" + joined(dataColumns(def)) + ") FROM STDIN");
      };
      std::optional<std::vector<RecordMark>> marks;
      TableState* before = nullptr;
      if (last)
        if (auto it = last->tables.find(tc.table); it != last->tables.end() && it->second.signature == t.signature())
          before = &it->second;
      if (before) {
        // Only what changed since the last publish.
        CopyStream held(pg, true);
        long sent = 0;
        const std::size_t records = before->records.size();
        marks = stageChanges(t, held, site, std::move(before->records), sent);
        if (marks && sent == 0 && marks->size() == records) {
          tc.unchanged = true;
        } else if (marks) {
          startCopy();
          held.finish();
          tc.written = mergeTable(pg, def, stage, site, false).first;
        }
      } else {
        // No state to go by: a table whose digest is the one recorded by the last publish
        // has nothing to send.
        auto recorded = exec(pg, "SELECT digest FROM kelvo.site_table WHERE site = $1 AND tbl = $2", {site, tc.table});
        if (PQntuples(recorded->r) == 1) {
          marks = markWhole(t);
          if (tableDigest(t.signature(), *marks) == PQgetvalue(recorded->r, 0, 0))
            tc.unchanged = true;
          else
            marks.reset();
        }
      }
      if (!marks) {
        startCopy();
        CopyStream copy(pg);
        marks = markWhole(t, &copy, site);
        copy.finish();
        exec(pg, "ANALYZE " + stage);
        auto [written, gone] = mergeTable(pg, def, stage, site, true);
        tc.written = written;
        tc.gone = gone;
      }
      tc.atSite = static_cast<long>(marks->size());
      if (!tc.unchanged)
        exec(pg,
             "INSERT INTO kelvo.site_table VALUES ($1, $2, $3) ON CONFLICT (site, tbl) DO UPDATE SET digest = $3",
             {site, tc.table, tableDigest(t.signature(), *marks)});
      next.tables[tc.table] = TableState{t.signature(), std::move(*marks)};
      counts.push_back(tc);
    }
    // How far it got goes with the rows: the same commit.
    auto serial = exec(pg,
                       "INSERT INTO kelvo.site VALUES ($1, now(), now(), 1) ON CONFLICT (site) DO UPDATE"
                       " SET last_publish = now(), publishes = kelvo.site.publishes + 1"
                       " RETURNING (extract(epoch FROM first_publish) * 1000000)::bigint::text, publishes",
                       {site});
    next.database = database + "\n" + PQgetvalue(serial->r, 0, 0);
    next.serial = std::atoll(PQgetvalue(serial->r, 0, 1));
    exec(pg, "COMMIT");
  } catch (...) {
    PQclear(PQexec(pg, "ROLLBACK"));
    throw;
  }
  // Only after the commit: a state written and then lost with its transaction would claim
  // rows head office never got. Left unwritten (killed here, a folder this account may not
  // write), it only makes the next publish send whole tables.
  if (!file.empty()) {
    try {
      saveState(file, next);
    } catch (const std::system_error& e) {
      result.stateNotKept = file.string();
      result.stateReason = e.code().message();
    }
  }
  return result;
}

}  // namespace kelvo::headoffice

namespace kelvo::headoffice {

std::vector<std::vector<std::string>> summary(Connection& c, const std::string& from, const std::string& to,
                                              const std::string& by) {
  // The grouping columns by name: fixed text of the program, never the caller's.
  static const std::map<std::string, std::vector<std::string>> kGroups = {
      {"site", {"site"}},
      {"day", {"dayout"}},
      {"customer", {"site", "company", "company_name"}},
      {"product", {"site", "product", "product_name"}},
  };
  auto group = kGroups.find(by);
  if (group == kGroups.end()) throw std::invalid_argument("no grouping " + by);
  int version = schemaVersion(c);
  if (version == 0) throw PublishError(PublishError::Reason::NoSchema, {});
  if (version > kSchemaVersion) throw PublishError(PublishError::Reason::NewerSchema, {}, version);
  std::string keys;
  for (const std::string& k : group->second) keys += (keys.empty() ? "" : ", ") + k;
  auto r = exec(c.get(),
                "SELECT " + keys +
                    ", count(*) AS trips, sum(net) AS net, sum(qty) AS qty, sum(amount) AS amount,"
                    " sum(amvat) AS amvat, sum(gtotal) AS gtotal FROM kelvo.weighing"
                    " WHERE dayout BETWEEN $1::date AND $2::date GROUP BY " +
                    keys + " ORDER BY " + keys,
                {from, to});
  std::vector<std::vector<std::string>> rows(1);
  for (int j = 0; j < PQnfields(r->r); ++j) rows[0].push_back(PQfname(r->r, j));
  for (int i = 0; i < PQntuples(r->r); ++i) {
    rows.emplace_back();
    for (int j = 0; j < PQnfields(r->r); ++j) rows.back().push_back(PQgetvalue(r->r, i, j));
  }
  return rows;
}

}  // namespace kelvo::headoffice
