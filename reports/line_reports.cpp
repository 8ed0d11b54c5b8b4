/*
 * Produces the three reports laid out by line programs: the weighing report, the pending-vehicle
 * report and the code table report. Each loads a definition file, compiles it, creates a
 * LineProgramRun on the given canvas and walks a table record by record. makeRoom is called before
 * a record prints, then the section letters around it run: D for each record, B, G, E and S at
 * block and group changes, and T at the end. finish ends the last page, and the outcome takes the
 * pages printed and NITEM.
 */
#include "reports/line_reports.h"

#include <cctype>
#include <filesystem>

#include "core/cp874.h"
#include "core/stored_expression.h"
#include "core/text.h"
#include "reports/definition_table.h"
#include "reports/line_program.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "weighing/amounts.h"

namespace kelvo::reports {

std::string messageNoData() { return tis("ไม่มีข้อมูลตามรายการที่ระบุ"); }
std::string messageNoPending() { return tis("ไม่มีข้อมูลรถค้างชั่ง !"); }
std::string titlePending() { return tis("  รายงานข้อมูลรถรอชั่งออก"); }

namespace {

// Opens the table from the CDRV1 directory under the definition's alias, keyed on its first index.
bool openCode(Runtime& rt, const char* table, const std::string& display) {
  const TableDef* def = findTable(table);
  return OPEN(rt, rt.vars().text("CDRV1"), def->file, def->indexes.front().key, false, display,
              def->indexes.front().file, def->alias);
}

// The report has started reading when the first progress is told.
void tell(ReportProgress* p, long read, long count) {
  // Percent is read*100/count in long arithmetic, so record 37 of 200 tells 18; a count of zero
  // tells nothing and never divides.
  if (p && count > 0) p->progress(static_cast<int>(read * 100 / count));
}

// Records of the controlling order, from the current one, for as long as `more` holds.
template <class Fn>
void scan(WorkArea& a, ReportProgress* progress, long count, long& read, Fn&& fn) {
  WorkArea::ReadAhead batches(a);
  while (!a.eof()) {
    // The record is counted before cancellation is asked, so a cancel stops ahead of the record it
    // counted.
    tell(progress, ++read, count);
    if (progress && progress->cancelled()) return;
    // A false result stops on the current record without the skip; the callers here always return
    // true.
    if (!fn()) return;
    a.skip(1);
  }
}

}  // namespace

bool openReportTables(Runtime& rt, bool withReplist) {
  // Every work area is closed first; the chain stops at the first table that fails, leaving the
  // ones before it open for the caller to close.
  workAreas(rt).closeAll();
  if (!openCode(rt, "Company", tis("ตารางรหัสบริษัท")) || !openCode(rt, "Product", tis("ตารางรหัสสินค้า")) ||
      !openCode(rt, "Cartype", tis("ตารางรหัสประเภท")) || !openCode(rt, "TruckDT", tis("ตารางรหัสทะเบียนรถ")) ||
      !openCode(rt, "Subcon", tis("ตารางรหัส") + std::string(trimBlanks(rt.vars().text("CTABLE")))) ||
      (withReplist && !openCode(rt, "Replist", tis("ตารางรหัสรายงาน"))) ||
      !openCode(rt, "Userlist", tis("ตารางรหัสผู้ใช้โปรแกรม")))
    return false;
  const TableDef* w = findTable("WData");
  const std::string dir = rt.vars().text("CDRV2");
  if (!OPEN(rt, dir, w->file, w->indexes[0].key, false, tis("ข้อมูลการชั่ง"), w->indexes[0].file, w->alias))
    return false;
  WorkArea& a = workAreas(rt).current();
  // The second index is built only when its file is missing; in the error_code form a check that
  // fails counts as missing.
  std::filesystem::path second = rt.paths().resolve(dir + w->indexes[1].file + ".NTX");
  std::error_code ec;
  if (!std::filesystem::exists(second, ec)) a.buildIndex(second, w->indexes[1].key);
  a.attachIndex(second);
  // Order 2 makes the second index controlling, and goTop puts the area on its first record in
  // that order.
  a.setOrder(2);
  a.goTop();
  return true;
}

void relateCodeTables(Runtime& rt) {
  WorkAreas& areas = workAreas(rt);
  WorkArea* w = areas.find("WDATA");
  if (!w) return;
  // Relations are cleared first so a second call does not add to the old ones; a code table that
  // is not open is passed over, and Userlist follows WData's STAFF field.
  w->clearRelations();
  const std::pair<const char*, const char*> rel[] = {
      {"CARTYPE", "CARTYPE"}, {"COMPANY", "COMPANY"}, {"PRODUCT", "PRODUCT"}, {"SUBCON", "SUBCON"}, {"USERLIST", "STAFF"}};
  for (const auto& [alias, field] : rel)
    if (WorkArea* child = areas.find(alias)) w->setRelation(child->number(), field);
}

ReportOutcome produceLineReport(Runtime& rt, const WeighingSelection& s, ReportCanvas& canvas, ReportProgress* progress) {
  ReportOutcome out;
  const std::string code(trimBlanks(s.reportCode));
  if (code.empty()) return out;
  CallFrame frame(rt, "REPSTART2");
  WorkAreas& areas = workAreas(rt);
  WorkArea* wdata = areas.find("WDATA");
  if (!wdata) return out;
  const int wdataArea = wdata->number();

  // The amounts exist from the start at zero, so block and group headers can name them before a
  // record sets them; the scope removes them on return.
  VariableScope scope(rt.vars());
  for (const char* n : {"NNET", "NUNIT", "NQTY", "NAMOUNT", "NTOTAL", "NAMVAT", "NGTOTAL"})
    scope.declare(n, Value::number(0));

  LoadedDefinition def = loadDefinition(rt, definitionFileName(code));
  if (def.result == LoadResult::Missing) {
    rt.messages().info(tis("ไม่พบแฟ้มรูปแบบรายงาน ") + code, titleReportSection());
    return out;
  }
  if (def.result == LoadResult::InUse) {
    rt.messages().info(messageDefinitionInUse(), titleReportMaking());
    return out;
  }
  LineProgram program = compileLineProgram(rt, def.lines, def.file);
  const LineSettings& set = program.settings;
  // Index, group and block are all required; without any one the report stops with ran false.
  if (set.index.empty() || set.group.empty() || set.block.empty()) {
    rt.messages().info(tis("ไม่พบเงื่อนไขการจัดลำดับข้อมูล"), titleReportSection());
    return out;
  }

  // The run is created before askInputs because the answers go into CDNAME, one of the
  // accumulators the run publishes.
  LineProgramRun run(rt, program, canvas, {true, true, true}, def.area, wdataArea);
  askInputs(rt, program);

  // The report's own order: a temporary index over the whole table. Its name carries the
  // user's code, so workstations sharing a work directory keep their own.
  areas.select(wdataArea);
  std::string indexName = code + "_" + workTableName(rt, "", rt.vars().text("CUSER")) + ".ntx";
  // Every character but the last four that is not a letter, digit, '_' or '-' becomes '_': a code
  // "D/01" gives a name beginning "D_01_".
  for (std::size_t i = 0; i + 4 < indexName.size(); ++i)  // a file of the work directory, whatever the code holds
    if (!std::isalnum(static_cast<unsigned char>(indexName[i])) && indexName[i] != '_' && indexName[i] != '-')
      indexName[i] = '_';
  std::filesystem::path indexPath = rt.paths().resolve(rt.vars().text("CDRV4") + indexName);
  std::error_code ec;
  // The old file is removed, its error ignored, and every index detached, so the report's index is
  // built fresh as the only one, order 1.
  std::filesystem::remove(indexPath, ec);
  wdata->clearIndexes();
  wdata->buildIndex(indexPath, set.index);
  wdata->attachIndex(indexPath);
  wdata->setOrder(1);
  relateCodeTables(rt);
  wdata->goTop();

  auto group = rt.compiler().compile(set.group);
  auto block = rt.compiler().compile(set.block);
  const bool eject = s.eject;
  // Both keys start from the same thaiNines() value; the first record whose keys differ from it
  // opens its block and group.
  Value lastGroup = Value::text(thaiNines()), lastBlock = lastGroup;
  long read = 0;
  const long count = wdata->reccount();
  scan(*wdata, progress, count, read, [&] {
    if (wdata->deleted()) return true;
    // The definition's condition, group and block read the tables and change none; each
    // begins with the weighings current, whatever another selected.
    auto stored = [&](const auto& evaluate) {
      StoredExpressionScope scope(rt, program.file);
      return evaluate();
    };
    if (!set.condition.empty()) {
      Value ok = stored([&] { return rt.eval("RPCOND()"); });
      // A condition result that is not logical counts as false and the record is skipped.
      if (!ok.isLogical() || !ok.asLogical()) return true;
    }
    if (!selected(s, *wdata)) return true;
    // The page change comes before the block and group sections, so their headers print on the
    // page that takes the record.
    run.makeRoom();
    Value b = stored([&] { return block->eval(rt, {}); });
    // Keys compare exactly: a key that is the beginning of the previous one is a new key.
    if (!(b == lastBlock)) {
      // The group is evaluated only when the block key changes; a group change under an unchanged
      // block key opens no new group.
      if (run.number("NSUB") > 0) run.section('E');
      Value g = stored([&] { return group->eval(rt, {}); });
      if (!(g == lastGroup)) {
        run.setNumber("NPGNO", 1);
        if (run.number("NSUM") > 0) {
          run.section('S');
          // A page is ejected between groups only when the ending group reported something, and
          // without the F footer.
          if (eject) run.ejectPage();
        }
        lastGroup = std::move(g);
        // Counters and lists are reset before the headers run, so G sees NSUM 0 and B sees NSUB 0.
        run.setNumber("NSUM", 0);
        run.clear("CSUM");
        run.section('G');
      }
      lastBlock = std::move(b);
      run.setNumber("NSUB", 0);
      run.clear("CSUB");
      run.section('B');
    }
    // Counts rise after the headers, so D sees them including this record: the third record of a
    // block prints with NSUB 3.
    run.add("NSUB", 1);
    run.add("NSUM", 1);
    run.add("NITEM", 1);
    const weighing::Amounts am = weighing::recordAmounts(rt, *wdata);
    rt.vars().set("NNET", Value::number(am.net, 10, 0));
    rt.vars().set("NUNIT", Value::number(am.unit, 12, 4));
    rt.vars().set("NQTY", Value::number(am.qty, 12, 4));
    rt.vars().set("NAMOUNT", Value::number(am.amount, 16, 4));
    rt.vars().set("NTOTAL", Value::number(am.total, 16, 4));
    rt.vars().set("NAMVAT", Value::number(am.amvat, 16, 4));
    rt.vars().set("NGTOTAL", Value::number(am.gtotal, 16, 4));
    run.section('D');
    return true;
  });
  // The closing footers run in block, group, report order, each only when it counted a record;
  // finish ends the page without section F.
  if (run.number("NSUB") > 0) run.section('E');
  if (run.number("NSUM") > 0) run.section('S');
  if (run.number("NITEM") > 0) run.section('T');
  run.finish();
  out.ran = true;
  out.pages = run.pagesPrinted();
  out.items = static_cast<long>(run.number("NITEM"));
  if (out.items == 0) rt.messages().info(messageNoData(), titleReportSection());
  return out;
}

ReportOutcome produceInProcessReport(Runtime& rt, ReportCanvas& canvas) {
  ReportOutcome out;
  CallFrame frame(rt, "INREPORT");
  WorkAreas& areas = workAreas(rt);
  // The guard closes every work area on each return, the early ones included.
  struct Close {
    WorkAreas& a;
    ~Close() { a.closeAll(); }
  } close{areas};
  if (!openReportTables(rt, false)) return out;
  WorkArea& wdata = *areas.find("WDATA");
  wdata.setOrder(1);
  relateCodeTables(rt);
  VariableScope scope(rt.vars());
  scope.declare("CREPNAME", Value::text(tis("รายงานข้อมูลรถรอการชั่งออก")));

  LoadedDefinition def = loadDefinition(rt, "inproc.txt");
  if (def.result == LoadResult::Missing) {
    rt.messages().info(tis("ไม่พบแฟ้มรูปแบบรายงาน InProc.txt"), titleReportSection());
    return out;
  }
  if (def.result == LoadResult::InUse) {
    rt.messages().info(messageDefinitionInUse(), titleReportMaking());
    return out;
  }
  LineProgram program = compileLineProgram(rt, def.lines, def.file);
  // Of the setting lines only the left margin applies here.
  program.settings.condition.clear();
  program.settings.inputs.clear();
  LineProgramRun run(rt, program, canvas, {true, false, false}, def.area, wdata.number());
  areas.select(wdata.number());
  // In the STAT+TRUCK order the pending records lie together; the loop starts at the first with
  // STAT "1" and stops at the first with another STAT.
  wdata.seek("1", false);
  WorkArea::ReadAhead batches(wdata);
  while (!wdata.eof() && wdata.field("STAT").asText() == "1") {
    if (!wdata.deleted()) {
      run.makeRoom();
      run.add("NITEM", 1);
      run.section('D');
    }
    wdata.skip(1);
  }
  if (run.number("NITEM") > 0) run.section('T');
  run.finish();
  out.ran = true;
  out.pages = run.pagesPrinted();
  out.items = static_cast<long>(run.number("NITEM"));
  if (out.items == 0) rt.messages().info(messageNoPending(), titlePending());
  return out;
}

bool codeReportTable(std::string_view reportCode, std::string& file, int& tableNumber) {
  static const struct {
    const char* prefix;
    const char* file;
    int number;
  } kTables[] = {{"COD01", "Cartype", 3}, {"COD02", "Company", 1}, {"COD03", "Product", 2}, {"COD04", "Subcon", 5},
                 {"COD05", "TruckDT", 4}, {"COD06", "Replist", 6}, {"COD07", "Userlist", 7}};
  // The numbers follow codeTableAlias; a code shorter than five characters matches nothing, and
  // "COD03X" names Product, 2.
  for (const auto& t : kTables)
    if (reportCode.substr(0, 5) == t.prefix) {
      file = t.file;
      tableNumber = t.number;
      return true;
    }
  return false;
}

ReportOutcome produceCodeTableReport(Runtime& rt, const CodeReportChoice& choice, ReportCanvas& canvas, ReportProgress* progress) {
  ReportOutcome out;
  const std::string code(trimBlanks(choice.reportCode));
  std::string file;
  int number = 0;
  if (code.empty() || !codeReportTable(code, file, number)) return out;
  CallFrame frame(rt, "REPSTART3");
  WorkAreas& areas = workAreas(rt);
  areas.closeAll();
  struct Close {
    WorkAreas& a;
    ~Close() { a.closeAll(); }
  } close{areas};
  const TableDef* def = findTable(file);
  // The table opens under the alias "wdata" whatever its file.
  if (!OPEN(rt, rt.vars().text("CDRV1"), def->file, def->indexes.front().key, false, def->file,
            def->indexes.front().file, "wdata"))
    return out;
  WorkArea& table = areas.current();
  VariableScope scope(rt.vars());
  scope.declare("CREPNAM", Value::text(choice.reportCode));
  scope.declare("CREPNAME", Value::text(choice.reportName));
  scope.declare("CREPFILE", Value::text(file));
  scope.declare("CREPORD", Value::number(number));
  scope.declare("CCODBEG", Value::text(choice.codeBeg));
  scope.declare("CCODEND", Value::text(choice.codeEnd));

  LoadedDefinition loaded = loadDefinition(rt, definitionFileName(code));
  if (loaded.result == LoadResult::Missing) {
    rt.messages().info(tis("ไม่พบแฟ้มรูปแบบรายงาน ") + code, titleReportSection());
    return out;
  }
  if (loaded.result == LoadResult::InUse) {
    rt.messages().info(messageDefinitionInUse(), titleReportMaking());
    return out;
  }
  LineProgram program = compileLineProgram(rt, loaded.lines, loaded.file);
  program.settings = {};  // no setting line applies to the code table report
  LineProgramRun run(rt, program, canvas, {false, false, false}, loaded.area, table.number());
  areas.select(table.number());
  table.goTop();
  long read = 0;
  const long count = table.reccount();
  Value v;
  scan(table, progress, count, read, [&] {
    if (table.deleted()) return true;
    table.readField("CODE", v);
    const std::string& c = v.asText();
    // Codes outside codeBeg..codeEnd are skipped, not ended at, so the whole table is read.
    if (compareLimit(c, choice.codeBeg) < 0 || compareLimit(c, choice.codeEnd) > 0) return true;
    run.makeRoom();
    run.add("NITEM", 1);
    run.section('D');
    return true;
  });
  // Unlike the other two reports, an empty code table report shows no message.
  if (run.number("NITEM") > 0) run.section('T');
  run.finish();
  out.ran = true;
  out.pages = run.pagesPrinted();
  out.items = static_cast<long>(run.number("NITEM"));
  return out;
}

}  // namespace kelvo::reports
