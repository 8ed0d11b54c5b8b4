#include "exchange/data_export.h"

#include <filesystem>
#include <system_error>

#include "core/cp874.h"
#include "core/stored_expression.h"
#include "core/text.h"
#include "storage/dbf_file.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"

namespace kelvo::exchange {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefinitionName = "Export.txt";
constexpr int kWorkTableWait = 5;

// A FILE or DATA expression must give text, as the concatenation into the file requires.
std::string textResult(Runtime& rt, const Value& v) {
  if (v.isText()) return v.asText();
  ErrorDescription d;
  d.genCode = gencode::kArgument;
  d.subsystem = "BASE";
  d.subCode = 1081;
  d.description = "Argument error";
  d.operation = "+";
  d.args = std::vector<Value>{Value::text(""), v};
  rt.fail(d);
}

// Expressions that come from a site's files are evaluated in the read-only mode of the
// expression language: functions that change tables refuse to run there, and an error
// names the definition and its line.
std::string evalStored(Runtime& rt, std::string_view text, const std::string& file, int line) {
  StoredExpressionScope stored(rt, file, line);
  return textResult(rt, rt.compiler().compile(text)->eval(rt, {}));
}

// The expression of a FILE= or DATA= line: from its 6th character, blanks removed.
std::string expressionOf(std::string_view line) {
  return line.size() <= 5 ? std::string() : std::string(trimBlanks(line.substr(5)));
}

bool startsWithKey(std::string_view line, std::string_view key) {
  return line.size() >= key.size() && iequals(line.substr(0, key.size()), key);
}

bool samePlace(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// Whether writing the export over `target` could destroy the site's own files.
bool refusedTarget(Runtime& rt, const fs::path& target, const fs::path& definition) {
  if (target.empty() || target.filename().empty()) return true;
  std::error_code ec;
  if (fs::is_directory(target, ec)) return true;
  std::string ext = upperAscii(target.extension().string());
  if (ext == ".DBF" || ext == ".NTX") return true;
  if (samePlace(target, definition)) return true;
  std::string config = rt.vars().text("VARFILE");
  if (!config.empty() && samePlace(target, rt.paths().resolve(config))) return true;
  return false;
}

// Closes the script table and makes the weighing table current again, however the
// export ends.
class ScriptTable {
 public:
  ScriptTable(Runtime& rt, WorkArea& wdata)
      : rt_(rt), w_(workAreas(rt)), wdataArea_(wdata.number()), unwinding_(std::uncaught_exceptions()) {}
  // Never throws: left by an error the work table is given up, otherwise a failure to
  // close it is logged.
  ~ScriptTable() {
    if (std::uncaught_exceptions() > unwinding_) {
      if (area_) w_.area(area_).abandon();
    } else {
      closeLogging(rt_, [this] { close(); });
    }
    w_.select(wdataArea_);
  }
  // Closes the work table; a failure to write it is raised.
  void close() {
    int n = area_;
    area_ = 0;
    if (n) w_.area(n).close();
  }
  ScriptTable(const ScriptTable&) = delete;
  ScriptTable& operator=(const ScriptTable&) = delete;

  // Creates the work table afresh, opens it exclusively and loads the definition into it.
  bool load(Runtime& rt, const std::string& base, const fs::path& definition) {
    try {
      DbfFile::create(rt.paths().resolve(base + ".DBF"), scriptTableFields(), rt.clock().today());
    } catch (const RuntimeError&) {
      return false;
    }
    w_.select(0);
    if (!NET_USE(rt, base, true, kWorkTableWait, "Script")) return false;
    area_ = w_.currentArea();
    w_.current().appendFromText(definition);
    w_.current().goTop();
    return true;
  }
  WorkArea& area() { return w_.area(area_); }

 private:
  Runtime& rt_;
  WorkAreas& w_;
  int wdataArea_;
  int unwinding_;
  int area_ = 0;
};

std::string lineOf(WorkArea& script) {
  Value v;
  script.readField(0, v);
  return std::string(rtrimBlanks(v.asText()));
}

}  // namespace

std::string exportTitle() { return tis("  ส่วนการสร้างแฟ้มข้อมูล"); }

ExportResult exportWeighing(Runtime& rt, WorkArea& wdata) {
  CallFrame frame(rt, "FILEEXP");
  ExportResult result;
  std::string dir = rt.vars().text("CEXPORT");
  if (dir.empty()) return result;

  std::string definitionName = dir + std::string(kDefinitionName);
  fs::path definition = rt.paths().resolve(definitionName);
  std::error_code ec;
  if (definition.empty() || !fs::is_regular_file(definition, ec)) {
    rt.messages().alert(tis("ไม่พบแฟ้ม ") + definitionName, exportTitle());
    result.outcome = ExportOutcome::NoDefinition;
    workAreas(rt).select(wdata.number());
    return result;
  }

  ScriptTable script(rt, wdata);
  if (!script.load(rt, rt.vars().text("CDRV4") + workTableName(rt, "R_", rt.vars().text("CUSER")), definition)) {
    rt.messages().alert(tis("ไม่สามารถเปิดแฟ้ม ") + definitionName, exportTitle());
    result.outcome = ExportOutcome::WorkTableFailed;
    return result;
  }
  WorkArea& lines = script.area();
  std::string first = lines.eof() ? std::string() : lineOf(lines);
  if (!startsWithKey(first, "FILE=")) {
    rt.messages().alert(tis("ไม่พบการระบุแฟ้มที่ต้องการสร้าง !"), exportTitle());
    result.outcome = ExportOutcome::NoFileLine;
    return result;
  }

  // Everything is evaluated with the weighing current, before the target is touched.
  std::string content;
  {
    WorkAreas::Select onWeighing(workAreas(rt), wdata.number());
    std::string where = definition.string();
    result.file = std::string(trimBlanks(evalStored(rt, expressionOf(first), where, 1)));
    int number = 0;
    for (lines.goTop(); !lines.eof(); lines.skip(1)) {
      ++number;
      std::string line = lineOf(lines);
      if (startsWithKey(line, "DATA=")) content += evalStored(rt, expressionOf(line), where, number);
    }
  }

  fs::path target = result.file.empty() ? fs::path() : rt.paths().resolve(result.file);
  bool written = false;
  if (!refusedTarget(rt, target, definition)) {
    try {
      writeFileAtomically(target.string(), content);
      written = true;
    } catch (const std::exception&) {
    }
  }
  if (!written) {
    rt.messages().alert(tis("ไม่สามารถสร้าง ") + result.file, exportTitle());
    result.outcome = ExportOutcome::CannotCreate;
    return result;
  }
  rt.messages().info(tis("สร้าง ") + result.file, exportTitle());
  result.outcome = ExportOutcome::Created;
  return result;
}

}  // namespace kelvo::exchange
