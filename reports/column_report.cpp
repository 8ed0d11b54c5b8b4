/*
 * Turns a weighing selection and a column report definition into a printed report or into table
 * rows. produceColumnReport loads the definition named by the report code, and
 * readColumnDefinition parses its keyword lines into a ColumnDefinition with one compiled
 * expression per column. fillReportData then copies the selected weighings, with looked-up names
 * and recomputed amounts, into a per-user REPDATA table indexed on the definition's INDEX key.
 * layoutColumnReport walks that table through Layout onto a ReportCanvas. Layout holds the page
 * state and the group state, so record() must run once per record in index order and finish() once
 * at the end.
 */
#include "reports/column_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "core/cp874.h"
#include "core/stored_expression.h"
#include "core/text.h"
#include "reports/line_program.h"
#include "reports/report_printing.h"
#include "storage/dbf_file.h"
#include "storage/expr/expressions.h"
#include "storage/expr/parser.h"
#include "storage/expr/picture.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "weighing/amounts.h"

namespace kelvo::reports {

// The yes/no question arrange() asks when the columns fit neither upright nor turned; a yes prints
// the report anyway.
std::string questionTooWide() { return tis("รายงานกว้างเกินหน้ากระดาษแม้พิมพ์แนวนอน ต้องการพิมพ์ต่อหรือไม่"); }

namespace {

// Column keys carry two digits, and only 1 to 20 are accepted, so cols in readColumnDefinition is
// sized to this.
constexpr int kMaxColumns = 20;

// Removes trailing blanks only; leading blanks and other whitespace stay.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Describes the faulty line by file, line number and its own text; the [[noreturn]] mark means
// control leaves through rt.fail.
[[noreturn]] void lineError(Runtime& rt, const std::string& file, const DefinitionLine& line, const std::string& what) {
  ErrorDescription d;
  d.genCode = gencode::kSyntax;
  d.subsystem = "REPORT";
  d.subCode = 2;
  d.description = "Report definition " + file + " line " + std::to_string(line.number) + ": " + what + ": " + line.text;
  d.fileName = file;
  d.operation = "REPSTART";
  rt.fail(d);
}

// Blank text passes, because an empty expression is allowed. Otherwise the text is parsed only to
// catch syntax errors, and the position is reported counting from 1: an error at parser position 4
// reads "position 5".
void check(Runtime& rt, const std::string& file, const DefinitionLine& line, const std::string& text) {
  if (trimBlanks(text).empty()) return;
  try {
    (void)expr::parse(text);
  } catch (const expr::SyntaxError& e) {
    lineError(rt, file, line,
              "syntax error at position " + std::to_string(e.pos + 1) + " of \"" + text + "\" (" + e.what + ")");
  }
}

// Reads the two digits at positions 3 and 4 of the key, so "CSZ07" gives 7 and "CD315" gives 15.
// Short keys, non-digits, 00 and numbers above 20 give 0, which callers treat as "ignore the
// line".
int columnNumber(std::string_view key) {
  if (key.size() < 5 || key[3] < '0' || key[3] > '9' || key[4] < '0' || key[4] > '9') return 0;
  int n = (key[3] - '0') * 10 + (key[4] - '0');
  return n >= 1 && n <= kMaxColumns ? n : 0;
}

// A blank date prints as ten blanks, the width of a shown date, so the cells after it stay lined
// up.
std::string dots(const Date& d) { return d.empty() ? std::string(10, ' ') : d.display(); }

}  // namespace

// Each line's keyword is its first five characters, upper-cased; the value starts at the seventh.
// A line "CSZ03 12" therefore gives key "CSZ03" and value "12", a width of 12 characters for
// column 3. Syntax errors end the run through lineError. A required line that is absent is
// reported in `problem` instead, and only the first one found is reported.
ColumnDefinition readColumnDefinition(Runtime& rt, const std::vector<DefinitionLine>& lines, const std::string& file,
                                      bool summary, std::string& problem) {
  ColumnDefinition def;
  std::vector<ColumnSpec> cols(kMaxColumns);
  int highest = 0;
  bool footSet = false;
  for (const DefinitionLine& l : lines) {
    const std::string key = upperAscii(l.text.substr(0, std::min<std::size_t>(5, l.text.size())));
    // Lines of six characters or fewer have an empty value.
    const std::string value = l.text.size() > 6 ? rtrim(l.text.substr(6)) : std::string();
    // Syntax-checks an expression value against this line and returns the text unchanged, so later
    // errors still name the right line.
    auto expression = [&](const std::string& text) {
      check(rt, file, l, text);
      return text;
    };
    if (key == "INDEX") {
      def.index = expression(value);
    } else if (key == "GROUP") {
      // A GROUP line resets the head to the group expression and the foot to the literal
      // "Subtotal". A GHEAD or GFOOT line therefore counts only when it comes after the GROUP
      // line.
      def.group = def.groupHead = expression(value);
      def.groupFoot = "Subtotal";
      footSet = false;
    } else if (key == "GHEAD") {
      def.groupHead = expression(value);
    } else if (key == "GFOOT") {
      // The summary form evaluates the footer, so only there is it checked as an expression. The
      // detail form prints it as plain text.
      def.groupFoot = summary ? expression(value) : value;
      footSet = true;
    } else if (key == "HEAD1" || key == "HEAD2") {
      // Headings are evaluated once, here, while the definition is read. A blank value still
      // counts as given, so it replaces the default title with an empty line.
      check(rt, file, l, value);
      std::string text;
      if (!trimBlanks(value).empty()) {
        StoredExpressionScope stored(rt, file, l.number);
        Value v = rt.eval(value);
        text = v.isText() ? v.asText() : valueText(v);
      }
      (key == "HEAD1" ? def.head1 : def.head2) = text;
      (key == "HEAD1" ? def.hasHead1 : def.hasHead2) = true;
    } else if (key.rfind("CSZ", 0) == 0) {
      // atoi gives 0 for a value that is not a number, and the max turns that into a width of 1
      // character.
      if (int n = columnNumber(key)) cols[n - 1].width = std::max(1, std::atoi(std::string(trimBlanks(value)).c_str()));
    } else if (key.rfind("CT", 0) == 0) {
      // The title is also stored in a variable, cTitle07 for column 7, which the report's
      // expressions can read. The VariableScope in produceColumnReport keeps these variables for
      // the length of the report.
      if (int n = columnNumber(key)) {
        cols[n - 1].title = value;
        cols[n - 1].hasTitle = true;
        char name[16];
        std::snprintf(name, sizeof name, "cTitle%02d", n);
        assignByName(rt, name, Value::text(value));
      }
    } else if (key.rfind("CD", 0) == 0) {
      if (int n = columnNumber(key)) {
        // The third character of the key is the column kind: 1 shown as is, 2 shown through its
        // picture, 3 shown through its picture and totalled. `highest` marks the last column that
        // has data.
        cols[n - 1].data = expression(value);
        cols[n - 1].kind = key[2];
        cols[n - 1].hasData = true;
        highest = std::max(highest, n);
      }
    } else if (key.rfind("CP", 0) == 0) {
      // The picture is used only by columns of kinds 2 and 3 and by the totals.
      if (int n = columnNumber(key)) cols[n - 1].picture = value;
    }
  }
  (void)footSet;
  // INDEX and GROUP are required. After them, every column up to the highest data column needs a
  // title and data. Names get two digits, so i = 8 reports "CT09" and i = 9 reports "CT10".
  if (def.index.empty()) problem = "INDEX";
  else if (def.group.empty()) problem = "GROUP";
  for (int i = 0; i < highest && problem.empty(); ++i) {
    if (!cols[i].hasTitle) problem = "CT" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
    else if (!cols[i].hasData) problem = "CD" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
  }
  // A definition without any data column is reported as missing its first one.
  if (highest == 0 && problem.empty()) problem = "CD01";
  // Columns past the last data column are dropped, even when they have titles or widths.
  cols.resize(static_cast<std::size_t>(highest));
  for (ColumnSpec& c : cols) {
    // A blank data expression becomes SPACE(10), so every column compiles to something.
    if (c.data.empty() || trimBlanks(c.data).empty()) c.data = "SPACE(10)";
    // Each column is compiled once here; Layout::record() evaluates the compiled block for every
    // record.
    c.block = rt.compiler().compile(c.data);
  }
  def.columns = std::move(cols);
  def.file = file;
  return def;
}

// The fixed field layout of the report data table. openEmptyReportData compares an existing table
// against it, so changing this list makes each user's table be created anew.
const FieldList& reportDataFields() {
  static const FieldList f = {
      {"TRUCK", 'C', 20},    {"CARTYPE", 'C', 10},  {"CARNAME", 'C', 40},   {"COMPANY", 'C', 10},
      {"COMNAME", 'C', 50},  {"PRODUCT", 'C', 10},  {"PRONAME", 'C', 50},   {"SUBCON", 'C', 10},
      {"SUBNAME", 'C', 50},  {"REMARK1", 'C', 20},  {"REMARK2", 'C', 20},   {"REMARK3", 'C', 20},
      {"FACTOR", 'C', 1},    {"VATCASE", 'C', 1},   {"PRICE", 'N', 12, 4},  {"RATE", 'N', 10, 3},
      {"VAT_R", 'N', 10, 2}, {"TICKET1", 'C', 10},  {"DAYIN", 'D', 8},      {"TMIN", 'C', 8},
      {"W1", 'N', 6, 0},     {"TICKET2", 'C', 10},  {"DAYOUT", 'D', 8},     {"TMOUT", 'C', 8},
      {"W2", 'N', 6, 0},     {"ADJ_W1", 'N', 12, 4}, {"ADJ_W2", 'N', 12, 4}, {"ADJ_M", 'N', 12, 4},
      {"NET", 'N', 10, 0},   {"QTY", 'N', 12, 4},   {"UNIT", 'N', 12, 4},   {"AMOUNT", 'N', 16, 4},
      {"TOTAL", 'N', 16, 4}, {"AMVAT", 'N', 16, 4}, {"GTOTAL", 'N', 16, 4}, {"STAFF", 'C', 6},
      {"STFNAME", 'C', 30}};
  return f;
}

namespace {

using Names = std::unordered_map<std::string, std::string>;

// CODE -> NAME of the code table open under `alias` (deleted entries included, as a seek
// would find them).
Names namesOf(Runtime& rt, const char* alias) {
  Names out;
  WorkArea* a = workAreas(rt).find(alias);
  if (!a) return out;
  // Reads in natural order (order 0) so every record is visited, then restores the order and the
  // top position. emplace keeps the first NAME when a CODE appears twice.
  int order = a->order();
  a->setOrder(0);
  Value code, name;
  for (a->goTop(); !a->eof(); a->skip(1)) {
    a->readField("CODE", code);
    a->readField("NAME", name);
    if (code.isText() && name.isText()) out.emplace(code.asText(), name.asText());
  }
  a->setOrder(order);
  a->goTop();
  return out;
}

// Field order matters. Names are compared without case, while type, width and decimals must match
// exactly.
bool sameFields(const std::vector<DbfField>& have, const FieldList& want) {
  if (have.size() != want.size()) return false;
  for (std::size_t i = 0; i < have.size(); ++i)
    if (upperAscii(have[i].name) != upperAscii(want[i].name) || have[i].type != want[i].type ||
        have[i].width != want[i].width || have[i].decimals != want[i].decimals)
      return false;
  return true;
}

// Opens the user's report data table exclusively and empty, made anew when its fields are
// not the report's. False when another workstation holds it.
bool openEmptyReportData(Runtime& rt, const std::string& base) {
  WorkAreas& areas = workAreas(rt);
  // Closes the table if it is still open from an earlier report, so the file can be recreated or
  // truncated.
  if (WorkArea* open = areas.find("REPDATA")) open->close();
  const std::filesystem::path dbf = rt.paths().resolve(base + ".DBF");
  std::error_code ec;
  // Errors creating the directory are ignored here; a failure shows up when the table is created
  // or opened.
  std::filesystem::create_directories(dbf.parent_path(), ec);
  if (!std::filesystem::exists(dbf, ec)) DbfFile::create(dbf, reportDataFields(), rt.clock().today());
  areas.select(0);
  // Opens exclusively (the true argument). A false return leaves nothing open, and the caller
  // tells the user the table is in use.
  if (!NET_USE(rt, base, true, 5, "RepData")) return false;
  WorkArea& a = areas.current();
  // A table with another layout is closed, deleted, created again from reportDataFields() and
  // reopened.
  if (!sameFields(a.table().fields(), reportDataFields())) {
    a.close();
    std::filesystem::remove(dbf, ec);
    DbfFile::create(dbf, reportDataFields(), rt.clock().today());
    areas.select(0);
    if (!NET_USE(rt, base, true, 5, "RepData")) return false;
  } else if (a.reccount() > 0) {
    a.table().truncateTo(0, rt.clock().today());
  }
  return true;
}

}  // namespace

// Returns -1 when WDATA is not open or the report table cannot be opened, and otherwise the number
// of records copied, which may be 0. On success the report data table is left open, indexed and
// current.
long fillReportData(Runtime& rt, const WeighingSelection& s, const std::string& indexKey, ReportProgress* progress) {
  WorkAreas& areas = workAreas(rt);
  WorkArea* wdataPtr = areas.find("WDATA");
  if (!wdataPtr) return -1;
  WorkArea& wdata = *wdataPtr;
  // The file name is built from the CDRV4 path and the current user (CUSER), so each user fills a
  // separate table.
  const std::string base = rt.vars().text("CDRV4") + workTableName(rt, "D_", rt.vars().text("CUSER"));
  if (!openEmptyReportData(rt, base)) {
    rt.messages().info(tis("แฟ้มรายงานกำลังถูกใช้"), titleReportMaking());
    return -1;
  }
  WorkArea& data = areas.current();
  // Each code table is read into a map once, instead of looking up each code for every record.
  const Names cartype = namesOf(rt, "CARTYPE"), company = namesOf(rt, "COMPANY"), product = namesOf(rt, "PRODUCT"),
              subcon = namesOf(rt, "SUBCON"), users = namesOf(rt, "USERLIST");
  // A code that is not text, or is not in the table, gives an empty name.
  auto name = [](const Names& names, const Value& code) {
    if (!code.isText()) return std::string();
    auto it = names.find(code.asText());
    return it == names.end() ? std::string() : it->second;
  };

  // The table is read in record order in blocks and the selection looks at the record
  // bytes; the selected records are then copied in the order of WData's controlling index
  // (the chronological one), as the report reads the table: weighings the report data's
  // own index ties then stay in that order, whatever their record numbers (a restore or a
  // merge appends old weighings after new ones).
  static const char* const kCopied[] = {"TRUCK",   "CARTYPE", "COMPANY", "PRODUCT", "SUBCON", "REMARK1", "REMARK2",
                                        "REMARK3", "FACTOR",  "VATCASE", "PRICE",   "RATE",   "VAT_R",   "TICKET1",
                                        "DAYIN",   "TMIN",    "W1",      "TICKET2", "DAYOUT", "TMOUT",   "W2",
                                        "ADJ_W1",  "ADJ_W2",  "ADJ_M",   "STAFF"};
  // Field positions are looked up once. A field missing from either table gives a negative index
  // and is skipped during the copy.
  std::vector<std::pair<int, int>> copy;  // wdata field, data field
  for (const char* f : kCopied) copy.push_back({wdata.fieldIndex(f), data.fieldIndex(f)});
  const int fCarname = data.fieldIndex("CARNAME"), fComname = data.fieldIndex("COMNAME"),
            fProname = data.fieldIndex("PRONAME"), fSubname = data.fieldIndex("SUBNAME"),
            fStfname = data.fieldIndex("STFNAME");
  const int fNet = data.fieldIndex("NET"), fQty = data.fieldIndex("QTY"), fUnit = data.fieldIndex("UNIT"),
            fAmount = data.fieldIndex("AMOUNT"), fTotal = data.fieldIndex("TOTAL"), fAmvat = data.fieldIndex("AMVAT"),
            fGtotal = data.fieldIndex("GTOTAL");
  const int wCartype = wdata.fieldIndex("CARTYPE"), wCompany = wdata.fieldIndex("COMPANY"),
            wProduct = wdata.fieldIndex("PRODUCT"), wSubcon = wdata.fieldIndex("SUBCON"),
            wStaff = wdata.fieldIndex("STAFF");

  // The selector judges raw record bytes from the block buffer, so no record is positioned just to
  // be tested.
  RecordSelector selector(s, wdata);
  DbfFile& table = wdata.table();
  const std::uint32_t count = wdata.reccount();
  const int length = table.recordLength();
  // Records are read 512 at a time into one buffer of 512 record lengths.
  constexpr std::uint32_t kBlock = 512;
  std::vector<char> block(static_cast<std::size_t>(length) * kBlock);
  const weighing::AmountDecimals decimals = weighing::amountDecimals(rt);
  long copied = 0;
  Value v;
  struct Chosen {
    std::string key;  // of the controlling index; ties go by record number, as in the index
    std::uint32_t recno;
    bool operator<(const Chosen& o) const { return key != o.key ? key < o.key : recno < o.recno; }
  };
  std::vector<Chosen> chosen;
  // With no controlling index (order 0), keys stay empty and no sort happens, so records keep
  // record order.
  const int order = wdata.order();
  bool cancelled = false;
  // Records count from 1. With 1300 records the blocks are 1 to 512, 513 to 1024 and 1025 to 1300;
  // the last block has min(512, 276) = 276 records.
  for (std::uint32_t first = 1; first <= count && !cancelled; first += kBlock) {
    const std::uint32_t n = std::min(kBlock, count - first + 1);
    table.readRecords(first, n, block.data());
    for (std::uint32_t i = 0; i < n; ++i) {
      const char* rec = block.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(length);
      if (!selector(rec)) continue;
      std::string key;
      if (order > 0) {
        // The index key comes from the current record, so only selected records are positioned.
        wdata.goTo(first + i);
        key = wdata.currentKey(static_cast<std::size_t>(order - 1));
      }
      chosen.push_back({std::move(key), first + i});
    }
    if (progress) {
      // The percent counts records read, not records selected. After the second of three blocks of
      // 1300 records it is 1024 * 100 / 1300 = 78. The 64-bit product avoids overflow on large
      // tables.
      progress->progress(static_cast<int>(static_cast<std::uint64_t>(first + n - 1) * 100 / std::max(1u, count)));
      cancelled = progress->cancelled();
    }
  }
  // Chosen sorts by key, then by record number, which is how the index orders records with equal
  // keys.
  if (order > 0) std::sort(chosen.begin(), chosen.end());
  for (const Chosen& c : chosen) {
    // Cancellation is checked only during the scan. A cancelled scan copies nothing, so the
    // function returns 0 with an empty, indexed table.
    if (cancelled) break;
    wdata.goTo(c.recno);
    // A record that cannot be appended is skipped and not counted.
    if (!data.append()) continue;
    for (const auto& [from, to] : copy) {
      if (from < 0 || to < 0) continue;
      wdata.readField(from, v);
      data.setField(to, v);
    }
    wdata.readField(wCartype, v);
    data.setField(fCarname, Value::text(name(cartype, v)));
    wdata.readField(wCompany, v);
    data.setField(fComname, Value::text(name(company, v)));
    wdata.readField(wProduct, v);
    data.setField(fProname, Value::text(name(product, v)));
    wdata.readField(wSubcon, v);
    data.setField(fSubname, Value::text(name(subcon, v)));
    wdata.readField(wStaff, v);
    data.setField(fStfname, Value::text(name(users, v)));
    // Amounts are recomputed from each weighing's own fields rather than copied. weighedOut is
    // forced on for every selected record.
    weighing::AmountInputs in = weighing::recordAmountInputs(wdata);
    in.weighedOut = true;
    const weighing::Amounts am = weighing::computeAmounts(in, decimals);
    // Widths and decimals match the NET, QTY, UNIT, AMOUNT, TOTAL, AMVAT and GTOTAL fields of
    // reportDataFields().
    data.setField(fNet, Value::number(am.net, 10, 0));
    data.setField(fQty, Value::number(am.qty, 12, 4));
    data.setField(fUnit, Value::number(am.unit, 12, 4));
    data.setField(fAmount, Value::number(am.amount, 16, 4));
    data.setField(fTotal, Value::number(am.total, 16, 4));
    data.setField(fAmvat, Value::number(am.amvat, 16, 4));
    data.setField(fGtotal, Value::number(am.gtotal, 16, 4));
    ++copied;
  }
  // Changes are committed before the index on the definition's INDEX key is built. It then becomes
  // the table's only index, and it is the one in use.
  data.commit();
  const std::filesystem::path ntx = rt.paths().resolve(base + ".NTX");
  data.buildIndex(ntx, indexKey);
  data.clearIndexes();
  data.attachIndex(ntx);
  data.setOrder(1);
  // Relates the report data to each code table that is open, by the field holding its code. Staff
  // codes relate to USERLIST.
  const std::pair<const char*, const char*> rel[] = {
      {"CARTYPE", "CARTYPE"}, {"COMPANY", "COMPANY"}, {"PRODUCT", "PRODUCT"}, {"SUBCON", "SUBCON"}, {"USERLIST", "STAFF"}};
  for (const auto& [alias, field] : rel)
    if (WorkArea* child = areas.find(alias)) data.setRelation(child->number(), field);
  // The report data is left selected and at its first record in index order.
  areas.select(data.number());
  data.goTop();
  return copied;
}

namespace {

// One formatted value. A right-aligned cell is drawn ending at its column's right edge.
struct Cell {
  std::string text;
  bool right = false;
};

// Columns of kinds 2 and 3 go through their picture and are right-aligned. Other columns are
// formatted by value type: numbers with their own width and decimals, right-aligned; text with
// trailing blanks removed; dates through dots().
Cell format(const ColumnSpec& c, const Value& v) {
  Cell out;
  if (c.kind == '2' || c.kind == '3') {
    out.text = std::string(trimBlanks(transform(v, c.picture)));
    out.right = true;
    return out;
  }
  switch (v.type()) {
    case Value::Type::Number:
      out.text = std::string(trimBlanks(formatNumber(v.num(), v.asNumber().width, v.asNumber().decimals)));
      out.right = true;
      break;
    case Value::Type::Text: out.text = rtrim(v.asText()); break;
    case Value::Type::Date: out.text = dots(v.asDate()); break;
    default: out.text = valueText(v); break;
  }
  return out;
}

// The page engine of the column report.
class Layout {
 public:
  // Only columns of kinds 1, 2 and 3 are shown; columns of any other kind are neither evaluated
  // nor drawn. The totals vectors run parallel to shown_.
  Layout(Runtime& rt, const ColumnDefinition& def, ReportCanvas& canvas, bool summary, bool eject,
         std::vector<std::string> titles)
      : rt_(rt), def_(def), canvas_(canvas), summary_(summary), eject_(eject), titles_(std::move(titles)) {
    for (const ColumnSpec& c : def.columns)
      if (c.kind == '1' || c.kind == '2' || c.kind == '3') shown_.push_back(&c);
    totalled_ = std::any_of(shown_.begin(), shown_.end(), [](const ColumnSpec* c) { return c->kind == '3'; });
    groupTotals_.assign(shown_.size(), 0);
    runningTotals_.assign(shown_.size(), 0);
  }

  // Fits the columns on the page; false when the user declined a report too wide.
  bool arrange() {
    // Every line uses the height of the tallest of the three fonts, so a body line holds text in
    // any of them.
    pitch_ = std::max({canvas_.lineHeight(1), canvas_.lineHeight(2), canvas_.lineHeight(3)});
    // Tries upright first, then turned. Answering yes keeps the columns even though they do not
    // fit: they start at the left margin and run past the right one.
    if (!place() && (!canvas_.setLandscape(true) || !place()) &&
        !rt_.messages().yesNo(questionTooWide(), titleReportMaking()))
      return false;
    return true;
  }

  void record() {
    // The group key is evaluated on each record. The first record, and any record whose key
    // differs from the last one, ends the previous group and starts a new one.
    const Value key = def_.group.empty() ? Value() : eval(def_.group);
    if (!started_ || !(key == groupKey_)) {
      if (started_) endGroup(false);
      startGroup(key);
    }
    ++groupCount_;
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < shown_.size(); ++i) {
      Value v;
      {
        StoredExpressionScope stored(rt_, def_.file);
        v = shown_[i]->block->eval(rt_, {});  // compiled once per column
      }
      // Only numeric values of kind-3 columns are added; other values of those columns add
      // nothing.
      if (shown_[i]->kind == '3' && v.isNumber()) {
        groupTotals_[i] += v.num();
        runningTotals_[i] += v.num();
      }
      // The summary form still evaluates every shown column, because its group totals need the
      // values.
      if (!summary_) cells.push_back(format(*shown_[i], v));
    }
    if (!summary_) {
      // May start a new page; detail cells use font 3.
      room(1);
      drawCells(cells, 3);
      if (rows_) {
        TableRow r;
        for (Cell& c : cells) r.push_back(c.text);
        add(std::move(r), RowKind::Detail);
      }
      y_ += pitch_;
    }
  }

  // The end of the report: the last group's footer, the grand totals on the last page.
  void finish() {
    // With no record laid out there is no group and no page to close.
    if (!started_) return;
    endGroup(true);
    // The grand total row goes into the table form only when some column is totalled.
    if (rows_ && totalled_) add(totalsRow(tis("ยอดรวมทั้งหมด"), runningTotals_), RowKind::Total);
    closePage(true);
  }

  int pages() const { return pages_; }
  void collect(ColumnReportRows* rows) { rows_ = rows; }
  // In summary form the header has an empty label column, followed only by the titles of kind-3
  // columns. Shown kinds 1, 3, 3 titled A, B, C give "", B, C.
  TableRow header() const {
    TableRow h;
    if (summary_) h.push_back("");
    for (const ColumnSpec* c : shown_) h.push_back(rtrim(c->title));
    if (summary_) {
      TableRow totals{h.front()};
      for (std::size_t i = 0; i < shown_.size(); ++i)
        if (shown_[i]->kind == '3') totals.push_back(h[i + 1]);
      return totals;
    }
    return h;
  }

 private:
  // Every expression of the definition reads the tables and changes none, and begins with
  // the report data current, whatever another column selected.
  Value eval(const std::string& text) {
    StoredExpressionScope stored(rt_, def_.file);
    return rt_.eval(text);
  }

  void add(TableRow r, RowKind kind) {
    rows_->rows.push_back(std::move(r));
    rows_->kinds.push_back(kind);
  }
  // A totals line of the table form: `label` in the first column (the summary form's
  // label column), the totals under the totalled columns, the other columns empty.
  TableRow totalsRow(const std::string& label, const std::vector<double>& totals) const {
    TableRow r;
    if (summary_) {
      r.push_back(label);
      for (std::size_t i = 0; i < shown_.size(); ++i)
        if (shown_[i]->kind == '3')
          r.push_back(std::string(trimBlanks(transform(Value::number(totals[i], 20, 4), shown_[i]->picture))));
      return r;
    }
    for (std::size_t i = 0; i < shown_.size(); ++i)
      r.push_back(shown_[i]->kind == '3'
                      ? std::string(trimBlanks(transform(Value::number(totals[i], 20, 4), shown_[i]->picture)))
                      : std::string());
    // The label is put in front of the first cell's text. A label "X" and a first-column total
    // "1,200" give "X 1,200".
    if (!r.empty()) r[0] = label + (r[0].empty() ? "" : " " + r[0]);
    return r;
  }

  // Margins are configured in inches and multiplied by the canvas resolution, so LMARGIN 0.2 at
  // 600 dpi gives 120 dots. Because place() reads the geometry each time, calling it again after
  // setLandscape uses the turned page.
  bool place() {
    const PageGeometry g = canvas_.geometry();
    left_ = static_cast<int>(configNumber(rt_, "LMARGIN", 0.2) * g.dpiX);
    const int right = static_cast<int>(configNumber(rt_, "RMARGIN", 0.2) * g.dpiX);
    top_ = static_cast<int>(configNumber(rt_, "TMARGIN", 0.2) * g.dpiY);
    bottom_ = g.height - static_cast<int>(configNumber(rt_, "BMARGIN", 1.0) * g.dpiY);
    width_ = g.width;
    // A character is a tenth of the width of ten zeros in font 3, and never less than 1 dot.
    const int charWidth = std::max(1, canvas_.textWidth("0000000000", 3) / 10);
    // A character between columns: the few dots of a screen report vanish on a printer.
    const int gap = charWidth;
    int total = 0;
    x_.clear();
    w_.clear();
    for (const ColumnSpec* c : shown_) {
      w_.push_back(c->width * charWidth);
      total += w_.back() + gap;
    }
    if (!shown_.empty()) total -= gap;
    const int avail = g.width - left_ - right;
    // Columns are centred between the margins. With widths of 10, 8 and 12 characters at 30 dots
    // each, the total is 300 + 240 + 360 + 2 * 30 = 960 dots.
    int x = left_ + std::max(0, (avail - total) / 2);
    for (int w : w_) {
      x_.push_back(x);
      x += w + gap;
    }
    // The span from the first column's left edge to the last column's right edge. Rules, centred
    // titles and group labels are placed on it.
    reportLeft_ = x_.empty() ? left_ : x_.front();
    reportRight_ = x_.empty() ? left_ : x_.back() + w_.back();
    return total <= avail;
  }

  void rule(int y, int pen = 1) { canvas_.line(y, reportLeft_, y, reportRight_, pen); }

  // Empty cells are not drawn. Right-aligned cells end at their column's right edge.
  void drawCells(const std::vector<Cell>& cells, int font) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].text.empty()) continue;
      if (cells[i].right) canvas_.text(y_, x_[i] + w_[i], cells[i].text, font, TextAlign::Right);
      else canvas_.text(y_, x_[i], cells[i].text, font, TextAlign::Left);
    }
  }

  // The page foot's height: a double rule and the running totals.
  int footHeight() const { return totalled_ ? 2 * pitch_ : 0; }

  // The page head holds the date, the time, the four titles centred in font 1, and the column
  // titles between double rules; the body starts below them. A blank title still takes its line.
  void openPage() {
    canvas_.startPage();
    ++pages_;
    pageOpen_ = true;
    int y = top_;
    const double secs = rt_.clock().secondsSinceMidnight();
    const int s = static_cast<int>(secs);
    char time[16];
    // The time comes from seconds since midnight, so 45296.7 seconds prints as 12:34:56.
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", s / 3600 % 24, s / 60 % 60, s % 60);
    canvas_.text(y, left_, tis("วันที่ ") + rt_.clock().today().display(), 3, TextAlign::Left);
    y += pitch_;
    canvas_.text(y, left_, tis("เวลา ") + time, 3, TextAlign::Left);
    y += pitch_;
    const int centre = (reportLeft_ + reportRight_) / 2;
    for (const std::string& t : titles_) {
      if (!trimBlanks(t).empty()) canvas_.text(y, centre, std::string(trimBlanks(t)), 1, TextAlign::Center);
      y += pitch_;
    }
    rule(y);
    rule(y + 3);
    y += 6;
    for (std::size_t i = 0; i < shown_.size(); ++i)
      canvas_.text(y, x_[i] + w_[i] / 2, rtrim(shown_[i]->title), 1, TextAlign::Center);
    y += pitch_;
    rule(y);
    rule(y + 3);
    y_ = y + 6;
    bodyTop_ = y_;
  }

  void closePage(bool last) {
    if (!pageOpen_) return;
    // The foot is placed from the bottom: the running totals sit above the page number line.
    // Running totals are cumulative up to this page, and only the last page labels them as the
    // grand total.
    int y = bottom_ - pitch_ - footHeight();
    if (totalled_) {
      rule(y);
      rule(y + 3);
      y += 6;
      if (last) canvas_.text(y, reportLeft_, tis("ยอดรวมทั้งหมด  "), 2, TextAlign::Left);
      drawTotals(y, runningTotals_, 2);
    }
    char page[32];
    std::snprintf(page, sizeof page, "%d", pages_);
    canvas_.text(bottom_ - pitch_, left_, tis("หน้า ") + page, 3, TextAlign::Left);
    canvas_.endPage();
    pageOpen_ = false;
  }

  // Only kind-3 columns get a total, shown through the column's picture and right-aligned.
  void drawTotals(int y, const std::vector<double>& totals, int font) {
    for (std::size_t i = 0; i < shown_.size(); ++i)
      if (shown_[i]->kind == '3')
        canvas_.text(y, x_[i] + w_[i], std::string(trimBlanks(transform(Value::number(totals[i], 20, 4), shown_[i]->picture))),
                     font, TextAlign::Right);
  }

  // Makes room for `lines` body lines: a new page when they do not fit. A page always takes
  // at least one line, so no header can make pages for ever.
  void room(int lines) {
    if (!pageOpen_) {
      openPage();
      return;
    }
    // The first call only opens a page. A page breaks only when it already holds a body line (y_ >
    // bodyTop_), so a request taller than the page cannot open pages for ever.
    if (y_ + lines * pitch_ > bottom_ - pitch_ - footHeight() && y_ > bodyTop_) {
      closePage(false);
      openPage();
    }
  }

  // Group totals and the count start again for each group. The expressions here are evaluated on
  // the group's first record.
  void startGroup(const Value& key) {
    started_ = true;
    groupKey_ = key;
    groupCount_ = 0;
    std::fill(groupTotals_.begin(), groupTotals_.end(), 0);
    // The summary label is computed now, because endGroup runs when the next group's first record
    // is already current.
    if (summary_) {
      // The label: the footer expression's value, or the group's own value when the
      // definition gives none (the default footer is a text, not an expression).
      Value label = def_.groupFoot == "Subtotal" ? key : eval(def_.groupFoot);
      groupLabel_ = "  " + rtrim(label.isText() ? label.asText() : valueText(label));
      return;
    }
    // Keeps the group head together with at least its first detail line on one page.
    room(2);
    if (y_ > bodyTop_) y_ += pitch_;  // a new group: a blank line, except at the top of a page
    Value head = def_.groupHead.empty() ? Value::text("") : eval(def_.groupHead);
    canvas_.text(y_, reportLeft_, rtrim(head.isText() ? head.asText() : valueText(head)), 2, TextAlign::Left);
    y_ += pitch_;
  }

  // Called from record() on the first record of the next group. The detail form therefore prints
  // the footer as fixed text and does not evaluate it.
  void endGroup(bool last) {
    room(summary_ ? 1 : 2);
    if (summary_) {
      canvas_.text(y_, reportLeft_, groupLabel_, 1, TextAlign::Left);
      drawTotals(y_, groupTotals_, 1);
      if (rows_) add(totalsRow(std::string(trimBlanks(groupLabel_)), groupTotals_), RowKind::Subtotal);
      y_ += pitch_;
      return;
    }
    // A single rule above the group's totals, drawn only when some column is totalled.
    if (totalled_) {
      rule(y_ + 2);
      y_ += 6;
    }
    char count[32];
    std::snprintf(count, sizeof count, "%ld", groupCount_);
    canvas_.text(y_, reportLeft_, rtrim(def_.groupFoot) + "  " + count + tis(" รายการ"), 2, TextAlign::Left);
    if (rows_) add(totalsRow(rtrim(def_.groupFoot) + "  " + count + tis(" รายการ"), groupTotals_), RowKind::Subtotal);
    drawTotals(y_, groupTotals_, 2);
    y_ += pitch_;
    // With eject set, each group except the last ends its page.
    if (eject_ && !last) {
      closePage(false);
      openPage();
    }
  }

  // def_ and the column pointers in shown_ refer into the caller's ColumnDefinition, which must
  // outlive the Layout and stay unchanged.
  Runtime& rt_;
  const ColumnDefinition& def_;
  ReportCanvas& canvas_;
  bool summary_, eject_;
  std::vector<std::string> titles_;
  std::vector<const ColumnSpec*> shown_;
  bool totalled_ = false;
  std::vector<double> groupTotals_, runningTotals_;
  std::vector<int> x_, w_;
  int left_ = 0, top_ = 0, bottom_ = 0, width_ = 0, pitch_ = 1, reportLeft_ = 0, reportRight_ = 0;
  int y_ = 0, bodyTop_ = 0, pages_ = 0;
  bool pageOpen_ = false, started_ = false;
  Value groupKey_;
  long groupCount_ = 0;
  std::string groupLabel_;
  ColumnReportRows* rows_ = nullptr;
};

}  // namespace

// Returns an outcome that has not run when REPDATA is not open, when the user declines a report
// too wide, or when the user cancels. An empty table gives an outcome that ran, with no items and
// no pages.
ReportOutcome layoutColumnReport(Runtime& rt, const ColumnDefinition& def, const WeighingSelection& s,
                                 const std::string& reportName, ReportCanvas& canvas, ReportProgress* progress,
                                 ColumnReportRows* rows) {
  ReportOutcome out;
  WorkArea* dataPtr = workAreas(rt).find("REPDATA");
  if (!dataPtr) return out;
  WorkArea& data = *dataPtr;
  workAreas(rt).select(data.number());
  // A report code beginning with S gives the summary form.
  const bool summary = !s.reportCode.empty() && s.reportCode[0] == 'S';
  // Without HEAD1 or HEAD2 lines, the third and fourth titles describe the selection's date, time,
  // company and product ranges.
  std::string title3 = def.hasHead1 ? def.head1
                                    : tis("ตั้งแต่ ") + dots(s.dayBeg) + "," + s.timBeg + " - " + dots(s.dayEnd) + "," +
                                          s.timEnd;
  std::string title4 = def.hasHead2 ? def.head2
                                    : tis("บริษัท ") + std::string(trimBlanks(s.comBeg)) + " - " +
                                          std::string(trimBlanks(s.comEnd)) + tis("  สินค้า ") +
                                          std::string(trimBlanks(s.proBeg)) + " - " + std::string(trimBlanks(s.proEnd));
  // Report font 1 is the configuration's font 3, font 3 its font 1; sizes as configured.
  std::vector<ReportFont> fonts;
  for (int i : {3, 2, 1}) {
    const std::string n = std::to_string(i);
    fonts.push_back({rt.vars().text("CFONT" + n), configNumber(rt, "CWIDTH" + n, 0), configNumber(rt, "CHEIGHT" + n, -10)});
  }
  canvas.setFonts(fonts);
  // The pen of pen 1 comes from CPEN1, while pens 2 and 3 are always 1.
  canvas.setPens({static_cast<int>(configNumber(rt, "CPEN1", 1)), 1, 1});
  // The four title lines, in order: CHLINE, the report name, then the third and fourth titles.
  Layout layout(rt, def, canvas, summary, s.eject,
                {rt.vars().text("CHLINE"), std::string(trimBlanks(reportName)), title3, title4});
  // The header does not depend on the page, so it is set before any record is laid out.
  if (rows) {
    rows->header = layout.header();
    layout.collect(rows);
  }
  data.goTop();
  // An empty table is a finished run with no page, so arrange() never asks its question.
  if (data.eof()) {
    out.ran = true;
    return out;
  }
  if (!layout.arrange()) return out;
  const long count = static_cast<long>(data.reccount());
  long n = 0;
  WorkArea::ReadAhead batches(data);
  for (; !data.eof(); data.skip(1)) {
    layout.record();
    ++n;
    if (progress) {
      // Progress counts records laid out out of the table's record count.
      progress->progress(static_cast<int>(n * 100 / std::max(1L, count)));
      if (progress->cancelled()) return {};  // nothing reaches the preview
    }
  }
  layout.finish();
  out.ran = true;
  out.items = n;
  out.pages = layout.pages();
  return out;
}

// Returns an outcome that has not run when the code is blank, the definition is missing, in use or
// incomplete, or the report data cannot be filled. With `rows`, the report fills the rows instead
// of printing.
ReportOutcome produceColumnReport(Runtime& rt, const WeighingSelection& s, const std::string& reportName,
                       ReportProgress* progress, ColumnReportRows* rows) {
  ReportOutcome out;
  const std::string code(trimBlanks(s.reportCode));
  if (code.empty()) return out;
  CallFrame frame(rt, "REPSTART");
  LoadedDefinition loaded = loadDefinition(rt, definitionFileName(code));
  if (loaded.result == LoadResult::Missing) {
    rt.messages().info(tis("ไม่พบแฟ้มการทำรายงาน"), titleReportMaking());
    return out;
  }
  if (loaded.result == LoadResult::InUse) {
    rt.messages().info(messageDefinitionInUse(), titleReportMaking());
    return out;
  }
  VariableScope scope(rt.vars());  // the column titles' variables live as long as the report
  std::string problem;
  const bool summary = code[0] == 'S';
  ColumnDefinition def = readColumnDefinition(rt, loaded.lines, loaded.file, summary, problem);
  if (!problem.empty()) {
    rt.messages().alert(tis("แฟ้มการทำรายงาน ") + loaded.file + tis(" ใช้ไม่ได้: ไม่มีบรรทัด ") + problem,
                        titleReportMaking());
    return out;
  }
  // Remembers WDATA's work area, which Back selects again once the report is done.
  const int wdataArea = workAreas(rt).find("WDATA") ? workAreas(rt).find("WDATA")->number() : 0;
  const long copied = fillReportData(rt, s, def.index, progress);
  if (copied < 0) return out;
  // Constructed only after a successful fill, so every later return closes REPDATA and selects
  // WDATA again. The earlier returns leave the work areas as they were.
  struct Back {
    Runtime& rt;
    int area;
    ~Back() {
      if (WorkArea* d = workAreas(rt).find("REPDATA")) d->close();
      if (area > 0) workAreas(rt).select(area);
    }
  } back{rt, wdataArea};
  // No selected weighing: the user is told, and the run counts as done.
  if (copied == 0) {
    rt.messages().info(messageNoData(), titleReportSection());
    out.ran = true;
    return out;
  }
  // The table form lays the report out on a collecting canvas, and nothing is printed.
  if (rows) {
    TableCollector none;
    return layoutColumnReport(rt, def, s, reportName, none, progress, rows);
  }
  // Prints on the printer of the printer set-up, since the printer name is empty.
  return printReport(rt, "", "KELVO Report", [&](ReportCanvas& canvas) {
    return layoutColumnReport(rt, def, s, reportName, canvas, progress, nullptr);
  });
}

}  // namespace kelvo::reports
