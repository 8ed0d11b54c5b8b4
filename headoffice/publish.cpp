#include "headoffice/publish.h"

#include <libpq-fe.h>
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "core/cp874.h"
#include "core/error.h"
#include "core/text.h"
#include "core/value.h"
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
    throw PublishError(std::string(rtrimBlanks(why.empty() ? reason(c) : why)));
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

class CopyStream {
 public:
  explicit CopyStream(PGconn* c) : c_(c) {}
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
    if (buf_.size() >= 1 << 16) flush();
  }
  void finish() {
    flush();
    if (PQputCopyEnd(c_, nullptr) != 1) throw PublishError(reason(c_));
    Result r(PQgetResult(c_));
    if (PQresultStatus(r.r) != PGRES_COMMAND_OK) throw PublishError(std::string(rtrimBlanks(PQresultErrorMessage(r.r))));
    while (PGresult* more = PQgetResult(c_)) PQclear(more);
  }

 private:
  void flush() {
    if (!buf_.empty() && PQputCopyData(c_, buf_.data(), static_cast<int>(buf_.size())) != 1)
      throw PublishError(reason(c_));
    buf_.clear();
  }
  PGconn* c_;
  std::string buf_;
  bool first_ = true;
};

// Streams the site's table `def` into the temporary table `stage`; returns the records read.
long stageTable(Runtime& rt, PGconn* c, const TableDef& def, const std::string& stage, const std::string& site) {
  WorkAreas& w = workAreas(rt);
  w.select(0);
  std::string file = rt.vars().text(def.dirVariable) + def.file;
  if (!openReadOnly(rt, file, 5, def.alias))
    throw PublishError("the site's table " + toUtf8Lossy(file) + " could not be opened (see above)");
  struct Closer {
    WorkArea& a;
    ~Closer() { a.close(); }
  } closer{w.current()};
  WorkArea& a = w.current();
  const auto& fields = a.table().fields();
  std::vector<int> published;  // indexes of the fields sent
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!secretField(fields[i])) published.push_back(static_cast<int>(i));
  // A table of an earlier installation may lack a field of today's definition: it goes as NULL.
  std::vector<int> byDefinition;
  for (const DbfField* f : publishedFields(def)) {
    int found = -1;
    for (int i : published)
      if (iequals(fields[static_cast<std::size_t>(i)].name, f->name)) found = i;
    byDefinition.push_back(found);
  }
  auto fieldIndex = [&](const char* name) {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (iequals(fields[i].name, name)) return static_cast<int>(i);
    return -1;
  };
  const bool wdata = def.file == "WData", audit = def.file == "Audit";
  const int ticket1 = fieldIndex("TICKET1"), dayin = fieldIndex("DAYIN"), code = fieldIndex("CODE");
  weighing::AmountDecimals decimals = wdata ? weighing::amountDecimals(rt) : weighing::AmountDecimals{};

  exec(c, "COPY " + stage + " (" + joined(dataColumns(def)) + ") FROM STDIN");
  CopyStream copy(c);
  std::map<std::string, int> seen;  // identity without its count -> records so far
  long records = 0;
  Value v;
  std::vector<std::optional<std::string>> texts(byDefinition.size());
  WorkArea::ReadAhead batches(a);
  for (a.goTop(); !a.eof(); a.skip()) {
    ++records;
    for (std::size_t k = 0; k < byDefinition.size(); ++k) {
      if (byDefinition[k] < 0) {
        texts[k].reset();
        continue;
      }
      a.readField(byDefinition[k], v);
      texts[k] = columnText(fields[static_cast<std::size_t>(byDefinition[k])], v);
    }
    auto textOf = [&](int index) -> std::string {
      if (index < 0) return {};
      a.readField(index, v);
      return columnText(fields[static_cast<std::size_t>(index)], v).value_or("");
    };
    std::string ident;
    if (wdata)
      ident = textOf(ticket1) + "|" + textOf(dayin);
    else if (audit)
      for (const auto& t : texts) ident += t.value_or("") + "|";
    else
      ident = textOf(code);
    int n = ++seen[ident];
    if (!audit) ident += "|";
    ident += std::to_string(n);

    copy.field(site);
    copy.field(ident);
    copy.field(std::string(a.deleted() ? "t" : "f"));
    for (const auto& t : texts) copy.field(t);
    if (wdata) {
      weighing::Amounts m = weighing::computeAmounts(weighing::recordAmountInputs(a), decimals);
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
  copy.finish();
  return records;
}

// A digest of the table file's bytes (and, for wdata, the decimals its amounts are computed
// with): a table whose digest is the one the last publish recorded has nothing to send.
std::string tableDigest(Runtime& rt, const TableDef& def) {
  std::filesystem::path file = rt.paths().resolve(rt.vars().text(def.dirVariable) + def.file + ".DBF");
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};  // unreadable here: the open will say why
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 32);
  std::vector<char> buf(1 << 20);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  if (def.file == "WData") {
    weighing::AmountDecimals d = weighing::amountDecimals(rt);
    std::string text = std::to_string(d.amount) + "," + std::to_string(d.unit) + "," + std::to_string(d.vat);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  unsigned char out[32];
  crypto_generichash_final(&state, out, sizeof out);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, out, sizeof out);
  return hex;
}

// Merges the staged rows of `def` into head office; returns (written, gone).
std::pair<long, long> mergeTable(PGconn* c, const TableDef& def, const std::string& stage, const std::string& site) {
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

Connection::Connection(const std::string& conninfo) {
  conn_ = PQconnectdb(conninfo.c_str());
  if (!conn_) throw PublishError("out of memory");
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::string why = reason(conn_);
    PQfinish(conn_);
    conn_ = nullptr;
    throw PublishError(why);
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
    if (version > kSchemaVersion) {
      char buf[200];
      std::snprintf(buf, sizeof buf, "schema kelvo is version %d, newer than this program knows (%d): update kelvo-admin",
                    version, kSchemaVersion);
      throw PublishError(buf);
    }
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

std::vector<TableCounts> publishSite(Runtime& rt, Connection& c, const std::string& site) {
  PGconn* pg = c.get();
  std::vector<TableCounts> counts;
  exec(pg, "BEGIN");
  try {
    auto locked = exec(pg, "SELECT pg_try_advisory_xact_lock(hashtext('kelvo.publish'), hashtext($1))", {site});
    if (std::string(PQgetvalue(locked->r, 0, 0)) != "t")
      throw PublishError("another publish of site " + site + " is running");
    for (const char* name : kPublished) {
      const TableDef& def = *findTable(name);
      std::string stage = sqlName("stage_" + lower(def.file));
      // Only the columns sent, without the target's constraints.
      exec(pg, "CREATE TEMP TABLE " + stage + " ON COMMIT DROP AS SELECT " + joined(dataColumns(def)) + " FROM kelvo." +
                   sqlName(lower(def.file)) + " WITH NO DATA");
      TableCounts tc;
      tc.table = lower(def.file);
      const std::string digest = tableDigest(rt, def);
      if (!digest.empty() &&
          PQntuples(exec(pg, "SELECT 1 FROM kelvo.site_table WHERE site = $1 AND tbl = $2 AND digest = $3",
                         {site, tc.table, digest})
                        ->r) == 1) {
        tc.unchanged = true;
        counts.push_back(tc);
        continue;
      }
      tc.atSite = stageTable(rt, pg, def, stage, site);
      exec(pg, "ANALYZE " + stage);
      auto [written, gone] = mergeTable(pg, def, stage, site);
      tc.written = written;
      tc.gone = gone;
      if (!digest.empty())
        exec(pg,
             "INSERT INTO kelvo.site_table VALUES ($1, $2, $3) ON CONFLICT (site, tbl) DO UPDATE SET digest = $3",
             {site, tc.table, digest});
      counts.push_back(tc);
    }
    // How far it got goes with the rows: the same commit.
    exec(pg,
         "INSERT INTO kelvo.site VALUES ($1, now(), now(), 1) ON CONFLICT (site) DO UPDATE"
         " SET last_publish = now(), publishes = kelvo.site.publishes + 1",
         {site});
    exec(pg, "COMMIT");
  } catch (...) {
    PQclear(PQexec(pg, "ROLLBACK"));
    throw;
  }
  return counts;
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
  if (group == kGroups.end()) throw PublishError("no grouping " + by);
  int version = schemaVersion(c);
  if (version == 0) throw PublishError("the database has no schema kelvo: no site has published into it");
  if (version > kSchemaVersion)
    throw PublishError("schema kelvo is version " + std::to_string(version) + ", newer than this program knows (" +
                       std::to_string(kSchemaVersion) + "): update kelvo-admin");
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
