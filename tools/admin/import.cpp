// kelvo-admin import DIR TABLE FILE.csv --user LOGIN: adds the rows of a spreadsheet to a code table
// (customers, products, weighing types, trucks, the fourth table, reports).
//
// The file is UTF-8 CSV whose first row names the table's fields (any case, any order;
// CODE is required, a DELETED column as kelvo-admin dump writes it marks a row with "*").
// Every row is checked before anything is written: the code present, in upper case, not
// in the table already (marked records included) and not twice in the file; each text
// converting to code page 874 and fitting its field; numbers and dates readable and
// fitting. The first bad row stops the import with its line number and the reason, and the
// table is left as it was. The rows are then appended under exclusive use with the table's
// indexes kept up to date; should writing fail, the table and its indexes are put back as
// they were. A weighing type or product whose prices would give every weighing an amount
// of 0.00 (a blank or unknown FACTOR, a product without any price) is imported all the
// same, with a warning naming its line: it may be meant, but it is seldom wanted. The user table is never imported: its passwords and rights are set in the
// program or with kelvo-admin user and passwd. LOGIN logs in with right 4 (code tables), as
// the program's code table editors ask; its password is the first line of standard input.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "core/cp874.h"
#include "core/error.h"
#include "core/text.h"
#include "maintenance/site_files.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_area_save.h"
#include "storage/work_areas.h"
#include "tools/admin/admin_login.h"
#include "tools/admin/commands.h"
#include "tools/admin/site_session.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kImport;

namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "import";

// The code tables a file can fill, and whether their codes become file names.
struct ImportTable {
  const char* file;
  bool codeNamesFile;
};
constexpr ImportTable kImportTables[] = {{"Company", false}, {"Product", false}, {"Cartype", true},
                                         {"TruckDT", false}, {"Subcon", false},  {"Replist", true}};

struct CsvRow {
  int line = 0;  // the file's line on which the row starts
  std::vector<std::string> cells;
};

struct BadRow {
  int line;
  std::string reason;
};

// RFC 4180 rows: quoted cells may hold commas, doubled quotes and line breaks; CR LF or LF
// end a row; blank lines are skipped. A quote left open is a BadRow at its line.
std::vector<CsvRow> parseCsv(const std::string& text) {
  std::vector<CsvRow> rows;
  std::size_t i = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;  // a spreadsheet's byte order mark
  int line = 1;
  while (i < text.size()) {
    CsvRow row;
    row.line = line;
    std::string cell;
    bool endOfRow = false;
    while (!endOfRow) {
      if (i < text.size() && text[i] == '"') {
        int opened = line;
        ++i;
        for (;;) {
          if (i >= text.size()) throw BadRow{opened, tr("a quoted cell is not closed")};
          char c = text[i++];
          if (c == '"') {
            if (i < text.size() && text[i] == '"') {
              cell += '"';
              ++i;
            } else {
              break;
            }
          } else {
            if (c == '\n') ++line;
            cell += c;
          }
        }
        if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n')
          throw BadRow{line, tr("text after a quoted cell")};
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
          if (text[i] == '"') throw BadRow{line, tr("a quote inside an unquoted cell")};
          cell += text[i++];
        }
      }
      row.cells.push_back(std::move(cell));
      cell.clear();
      if (i >= text.size()) {
        endOfRow = true;
      } else if (text[i] == ',') {
        ++i;
      } else {
        if (text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
        ++line;
        endOfRow = true;
      }
    }
    bool blank = row.cells.size() == 1 && row.cells[0].empty();
    if (!blank) rows.push_back(std::move(row));
  }
  return rows;
}

// A number as the table stores it: digits with an optional sign and decimal point, no more
// decimals than the field has, and as many characters as its width allows.
std::optional<std::string> checkNumber(const std::string& s, const DbfField& f, double& out) {
  std::string t(trimBlanks(s));
  if (t.empty()) {
    out = 0;
    return std::nullopt;
  }
  std::size_t p = 0;
  bool negative = false;
  if (t[p] == '-' || t[p] == '+') negative = t[p++] == '-';
  std::size_t intDigits = 0, fracDigits = 0;
  while (p < t.size() && (t[p] >= '0' && t[p] <= '9')) ++p, ++intDigits;
  if (p < t.size() && t[p] == '.') {
    ++p;
    while (p < t.size() && (t[p] >= '0' && t[p] <= '9')) ++p, ++fracDigits;
  }
  if (p != t.size() || intDigits + fracDigits == 0) return textf(tr("\"%s\" is not a number"), t.c_str());
  if (fracDigits > static_cast<std::size_t>(f.decimals))
    return textf(tr("\"%s\" has more than %d decimal(s)"), t.c_str(), static_cast<int>(f.decimals));
  out = std::strtod(t.c_str(), nullptr);
  std::size_t lead = intDigits;
  while (lead > 1 && t[t.size() - fracDigits - (fracDigits ? 1 : 0) - lead] == '0') --lead;  // leading zeros
  std::size_t width = std::max<std::size_t>(lead, 1) + (negative ? 1 : 0) + (f.decimals ? f.decimals + 1 : 0);
  if (width > static_cast<std::size_t>(f.width))
    return textf(tr("\"%s\" does not fit in %d character(s)"), t.c_str(), static_cast<int>(f.width));
  return std::nullopt;
}

// A date as YYYY-MM-DD or, as kelvo-admin dump writes it, YYYYMMDD; blank is no date.
std::optional<std::string> checkDate(const std::string& s, Date& out) {
  std::string t(trimBlanks(s));
  out = Date();
  if (t.empty()) return std::nullopt;
  std::optional<Date> d = parseIsoDate(t);
  if (!d && t.size() == 8 && t.find_first_not_of("0123456789") == std::string::npos)
    d = Date::fromYmd(std::stoi(t.substr(0, 4)), std::stoi(t.substr(4, 2)), std::stoi(t.substr(6, 2)));
  if (!d) return textf(tr("\"%s\" is not a date (YYYY-MM-DD)"), t.c_str());
  out = *d;
  return std::nullopt;
}

struct Column {
  int field = -1;        // index in the table's fields; -1 for DELETED
  std::string name;
};

struct Prepared {
  int line = 0;
  std::vector<Value> values;  // one per table field; unnamed fields stay blank
  bool deleted = false;
};

// Checks the whole file against the table's fields and the codes already there.
std::vector<Prepared> checkRows(const std::vector<CsvRow>& rows, const FieldList& fields, const ImportTable& table,
                                std::set<std::string> codes) {
  if (rows.empty()) throw BadRow{1, tr("no header row naming the fields")};
  std::vector<Column> columns;
  std::set<int> named;
  int codeColumn = -1;
  bool hasDeleted = false;
  for (const std::string& cellText : rows[0].cells) {
    std::string h = upperAscii(trimBlanks(cellText));
    Column c;
    c.name = h;
    if (h == "DELETED") {
      if (hasDeleted) throw BadRow{rows[0].line, tr("the column DELETED is named twice")};
      hasDeleted = true;
    } else {
      for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == h) c.field = static_cast<int>(i);
      if (c.field < 0) {
        std::string names;
        for (const DbfField& f : fields) names += (names.empty() ? "" : " ") + f.name;
        throw BadRow{rows[0].line,
                     textf(tr("\"%s\" is not a field of %s (%s)"), cellText.c_str(), table.file, names.c_str())};
      }
      if (!named.insert(c.field).second) throw BadRow{rows[0].line, textf(tr("the field %s is named twice"), h.c_str())};
      if (h == "CODE") codeColumn = static_cast<int>(columns.size());
    }
    columns.push_back(c);
  }
  if (codeColumn < 0) throw BadRow{rows[0].line, tr("the header names no CODE column")};

  std::map<std::string, int> inFile;  // code -> line
  std::vector<Prepared> out;
  out.reserve(rows.size() - 1);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    if (row.cells.size() != columns.size())
      throw BadRow{row.line, textf(tr("%zu cell(s) where the header names %zu"), row.cells.size(), columns.size())};
    Prepared p;
    p.line = row.line;
    p.values.reserve(fields.size());
    for (const DbfField& f : fields) {
      switch (f.type) {
        case 'N': p.values.push_back(Value::number(0, f.width, f.decimals)); break;
        case 'D': p.values.push_back(Value::date(Date())); break;
        case 'L': p.values.push_back(Value::logical(false)); break;
        default: p.values.push_back(Value::text(std::string(f.width, ' '))); break;
      }
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const std::string& cellText = row.cells[c];
      if (columns[c].field < 0) {
        std::string_view mark = trimBlanks(cellText);
        if (mark != "" && mark != "*") throw BadRow{row.line, textf(tr("DELETED is \"*\" or empty, not \"%s\""), cellText.c_str())};
        p.deleted = mark == "*";
        continue;
      }
      const DbfField& f = fields[static_cast<std::size_t>(columns[c].field)];
      auto bad = [&](const std::string& why) { return BadRow{row.line, f.name + ": " + why}; };
      switch (f.type) {
        case 'N': {
          double n = 0;
          if (auto why = checkNumber(cellText, f, n)) throw bad(*why);
          p.values[static_cast<std::size_t>(columns[c].field)] = Value::number(n, f.width, f.decimals);
          break;
        }
        case 'D': {
          Date d;
          if (auto why = checkDate(cellText, d)) throw bad(*why);
          p.values[static_cast<std::size_t>(columns[c].field)] = Value::date(d);
          break;
        }
        case 'L': {
          std::string t = upperAscii(trimBlanks(cellText));
          if (t != "" && t != "T" && t != "F") throw bad(textf(tr("\"%s\" is not T or F"), cellText.c_str()));
          p.values[static_cast<std::size_t>(columns[c].field)] = Value::logical(t == "T");
          break;
        }
        default: {
          std::string bytes;
          try {
            bytes = toCp874(cellText);
          } catch (const TextConversionError& e) {
            throw bad(textf(tr("character at byte %zu is not UTF-8 or has no code page 874 form"),
                            static_cast<std::size_t>(e.offset() + 1)));
          }
          std::string_view kept = rtrimBlanks(bytes);
          if (kept.size() > static_cast<std::size_t>(f.width))
            throw bad(textf(tr("\"%s\" is longer than %d character(s)"), cellText.c_str(), static_cast<int>(f.width)));
          p.values[static_cast<std::size_t>(columns[c].field)] = Value::text(padRight(kept, static_cast<std::size_t>(f.width)));
          break;
        }
      }
    }
    std::string code(rtrimBlanks(p.values[static_cast<std::size_t>(columns[static_cast<std::size_t>(codeColumn)].field)].asText()));
    if (trimBlanks(code).empty()) throw BadRow{row.line, tr("CODE is empty")};
    if (code != upperAscii(code)) throw BadRow{row.line, textf(tr("CODE \"%s\" is not in upper case"), row.cells[static_cast<std::size_t>(codeColumn)].c_str())};
    if (table.codeNamesFile && !codeIsFileSafe(code))
      throw BadRow{row.line, textf(tr("CODE \"%s\" names a file: / \\ : . and control characters are not allowed"),
                                   row.cells[static_cast<std::size_t>(codeColumn)].c_str())};
    if (codes.count(code))
      throw BadRow{row.line, textf(tr("CODE \"%s\" is in %s already"), row.cells[static_cast<std::size_t>(codeColumn)].c_str(),
                                   table.file)};
    auto [at, added] = inFile.emplace(code, row.line);
    if (!added)
      throw BadRow{row.line, textf(tr("CODE \"%s\" is on line %d already"),
                                   row.cells[static_cast<std::size_t>(codeColumn)].c_str(), at->second)};
    out.push_back(std::move(p));
  }
  return out;
}

// Rows whose price basis gives no amount, as warnings ("line 3: weighing type S: ...").
// A weighing type's FACTOR is the basis its weighings start with: "0" is no charge on
// purpose; a blank or any other value prices by quantity with a price of 0. A product is
// priced from the column of the weighing's basis: with all four 0 every weighing of it is
// 0.00, and a RATE of 0 leaves the per-unit basis ("3") without its conversion.
std::vector<std::string> priceWarnings(const TableDef& def, const FieldList& fields,
                                       const std::vector<Prepared>& rows) {
  auto at = [&](const Prepared& p, const char* name) -> const Value* {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].name == name) return &p.values[i];
    return nullptr;
  };
  auto number = [&](const Prepared& p, const char* name) {
    const Value* v = at(p, name);
    return v && v->isNumber() ? v->num() : 0.0;
  };
  std::vector<std::string> out;
  for (const Prepared& p : rows) {
    std::string code = toUtf8Lossy(rtrimBlanks(at(p, "CODE")->asText()));
    const int line = p.line;
    if (iequals(def.file, "Cartype")) {
      const Value* f = at(p, "FACTOR");
      std::string factor = f ? std::string(trimBlanks(f->asText())) : std::string();
      if (factor.empty() || factor.size() != 1 || factor[0] < '0' || factor[0] > '4')
        out.push_back(textf(factor.empty() ? tr("line %d: weighing type %s: FACTOR is blank, not a price basis 0-4: its "
                                                "weighings get a price of 0 and an amount of 0.00 (1 per kilogram, 2 per "
                                                "ton, 3 per unit, 4 per trip, 0 no charge)")
                                           : tr("line %d: weighing type %s: FACTOR is \"%s\", not a price basis 0-4: its "
                                                "weighings get a price of 0 and an amount of 0.00 (1 per kilogram, 2 per "
                                                "ton, 3 per unit, 4 per trip, 0 no charge)"),
                            line, code.c_str(), toUtf8Lossy(factor).c_str()));
    } else if (iequals(def.file, "Product")) {
      if (number(p, "PRICE_K") == 0 && number(p, "PRICE_T") == 0 && number(p, "PRICE_Q") == 0 &&
          number(p, "PRICE_C") == 0)
        out.push_back(textf(tr("line %d: product %s: PRICE_K, PRICE_T, PRICE_Q and PRICE_C are all 0: its weighings "
                               "are priced 0.00 whatever the price basis"),
                            line, code.c_str()));
      else if (number(p, "RATE") == 0 && number(p, "PRICE_Q") != 0)
        out.push_back(textf(tr("line %d: product %s: RATE is 0: under the per-unit basis (3) PRICE_Q is charged per "
                               "kilogram, not per unit"),
                            line, code.c_str()));
    }
  }
  return out;
}

int runImport(const Options& o) {
  const std::vector<std::string>& args = o.positional();
  // The session works in the site's directory: the file's name is taken before it opens.
  fs::path csvPath = fs::absolute(args[2]);
  const TableDef* def = findTable(args[1]);
  const ImportTable* table = nullptr;
  for (const ImportTable& t : kImportTables)
    if (def && iequals(def->file, t.file)) table = &t;
  if (def && iequals(def->file, "Userlist")) {
    std::fprintf(stderr,
                 tr("kelvo-admin import: the user table cannot be imported; add users in the program or with "
                    "kelvo-admin user\n"));
    return 2;
  }
  if (!table) {
    std::fprintf(stderr, tr("kelvo-admin import: %s is not a code table (tables:"), args[1].c_str());
    for (const ImportTable& t : kImportTables) std::fprintf(stderr, " %s", t.file);
    std::fprintf(stderr, ")\n");
    return 2;
  }
  std::string text;
  {
    std::ifstream in(csvPath, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, tr("kelvo-admin import: cannot read %s\n"), csvPath.c_str());
      return 1;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto site = SiteSession::open(args[0], kName);
  if (!site) return 1;
  Runtime& rt = site->rt();
  if (int login = site->logIn(o, CommandRights{{4}}); login != 0) return login;
  WorkAreas& w = workAreas(rt);
  w.select(0);
  std::string dir = maintenance::tableDirectory(rt, *def);
  std::size_t added = 0;
  std::vector<std::string> warnings;
  try {
    if (!NET_USE(rt, dir + def->file, true, 1, def->alias)) {
      std::fprintf(stderr, tr("kelvo-admin import: %s.DBF is in use by a workstation; nothing was imported\n"),
                   def->file.c_str());
      return 1;
    }
    WorkArea& a = w.current();
    for (const IndexDef& ix : def->indexes) {
      fs::path p = rt.paths().resolve(dir + ix.file + ".NTX");
      std::error_code ec;
      if (!fs::exists(p, ec)) a.buildIndex(p, ix.key);
      a.attachIndex(p);  // kept up to date by the appends below
    }
    a.setOrder(0);
    const FieldList& fields = a.table().fields();
    std::set<std::string> codes;
    for (a.goTop(); !a.eof(); a.skip()) codes.insert(std::string(rtrimBlanks(a.field("CODE").asText())));

    std::vector<Prepared> prepared;
    try {
      prepared = checkRows(parseCsv(text), fields, *table, std::move(codes));
    } catch (const BadRow& bad) {
      std::fprintf(stderr, tr("kelvo-admin import: %s line %d: %s; nothing was imported\n"), csvPath.c_str(), bad.line,
                   bad.reason.c_str());
      return 1;
    }
    a.commit();  // the indexes as attached or built
    // Every record of the file, with its keys and the new count, is one save: a failure or
    // a crash anywhere leaves the table as it was, and no copy of it behind.
    SaveTogether together(rt);
    {
      bool terminal = progressOnTerminal();
      std::size_t done = 0;
      for (const Prepared& p : prepared) {
        if (!a.append()) throw std::runtime_error(tr("the table refused a new record"));
        for (std::size_t i = 0; i < fields.size(); ++i) a.setField(static_cast<int>(i), p.values[i]);
        if (p.deleted) a.setDeleted(true);
        a.flush();
        if (terminal && ++done % 1000 == 0) std::fprintf(stderr, "\r%zu / %zu", done, prepared.size());
      }
      a.commit();
      together.commit();
      if (terminal) std::fprintf(stderr, "\r%zu / %zu\n", prepared.size(), prepared.size());
    }
    warnings = priceWarnings(*def, fields, prepared);  // while the table and its fields are open
    w.closeAll();
    added = prepared.size();
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, tr("kelvo-admin import: %s; the table is as it was\n"),
                 toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, tr("kelvo-admin import: %s; the table is as it was\n"), e.what());
    return 1;
  }
  std::printf(tr("%zu record(s) added to %s.DBF\n"), added, def->file.c_str());
  auditAdminAction(rt, kName, def->file, "added " + std::to_string(added));
  for (const std::string& w : warnings)
    std::fprintf(stderr, tr("kelvo-admin import: warning: %s %s\n"), csvPath.c_str(), w.c_str());
  return 0;
}

}  // namespace

extern const Command kImport = {
    .name = "import",
    .usage = N_("import DIR TABLE FILE.csv --user LOGIN   (LOGIN needs right 4, its password on standard input)"),
    .main = runImport,
    .options = {{"--user", "LOGIN"}},
    .positional = {3, 3}};

}  // namespace kelvo::admin
