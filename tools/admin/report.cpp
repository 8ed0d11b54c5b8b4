// kelvo-admin report DIR CODE --user CODE (--pdf OUT | --csv OUT) [selection...]: a report
// of the site in DIR for the office's scheduled runs, as the report dialog would print it,
// into a PDF file or, as a table (one row per detail line, the columns as printed, a header
// row, UTF-8), into a CSV file. The user's password is the first line of standard input;
// the user needs the reports right. CODE COD01..COD07 is the code table report (--codes);
// --pending instead of CODE the pending-vehicle report. With nothing to report the
// report's message goes to standard error, no file is written and the exit code is 3.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <tuple>
#include <system_error>

#include <QGuiApplication>

#include "ui/fonts.h"
#include "ui/qt_printing.h"

#include "core/cp874.h"
#include "core/error.h"
#include "core/runtime.h"
#include "core/text.h"
#include "printing/printers.h"
#include "reports/column_report.h"
#include "reports/line_reports.h"
#include "reports/report_printing.h"
#include "reports/table_form.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/commands.h"
#include "tools/admin/admin_login.h"
#include "tools/admin/options.h"
#include "tools/admin/site_session.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

// Declared ahead so that usage() can print kReport's usage before kReport is defined at the end.
extern const Command kReport;

namespace {

namespace fs = std::filesystem;

}  // namespace

// Shared by usage() and by kReport's help field, so both show the same selection text.
extern const char* const kReportHelp =
    N_("  selection: [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--time-from HH:MM:SS] [--time-to HH:MM:SS]\n"
       "         [--in-from N] [--in-to N] [--out-from N] [--out-to N] [--types A:B] [--customers A:B]\n"
       "         [--products A:B] [--fourth A:B] [--trucks A:B] [--eject] [--codes A:B]\n"
       "  The user's password is the first line of standard input; the user needs right 2 (reports).\n"
       "  A scheduled job logs in with a job token instead (kelvo-admin token): --token reads it from standard\n"
       "  input's first line, --token-file from a file only the job's account reads.\n");

namespace {

// Prints the reason, if one is given, then the usage line and the selection help, and returns 2,
// this command's exit code for a bad command line.
int usage(const char* why = nullptr) {
  if (why) std::fprintf(stderr, "kelvo-admin report: %s\n", why);
  std::fprintf(stderr, tr("usage: kelvo-admin %s\n%s"), tr(kReport.usage), tr(kReportHelp));
  return 2;
}

// Splits A:B at its single colon into begin and end, each converted to code page 874 and
// upper-cased. For example "abc:xyz" gives "ABC" and "XYZ", and ":Z" gives an empty begin. No
// colon, a second colon, or text that cannot be converted is refused.
bool parseRange(const std::string& v, std::string& beg, std::string& end) {
  std::size_t colon = v.find(':');
  if (colon == std::string::npos || v.find(':', colon + 1) != std::string::npos) return false;
  try {
    beg = upperAscii(toCp874(v.substr(0, colon)));
    end = upperAscii(toCp874(v.substr(colon + 1)));
  } catch (const TextConversionError&) {
    return false;
  }
  return true;
}

// Needs exactly ten characters. The trailing %c turns leftovers into a fourth match, which is
// refused: "2024-1-015" reads 2024, 1 and 01, then catches "5". Date::fromYmd refuses days that do
// not exist.
bool parseDate(const std::string& v, Date& out) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (v.size() != 10 || std::sscanf(v.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
  auto date = Date::fromYmd(y, m, d);
  if (!date) return false;
  out = *date;
  return true;
}

// Accepts exactly eight characters with colons at positions 2 and 5 and digits at the other six;
// the text is then stored as typed.
bool parseTime(const std::string& v) {
  if (v.size() != 8 || v[2] != ':' || v[5] != ':') return false;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (v[static_cast<std::size_t>(i)] < '0' || v[static_cast<std::size_t>(i)] > '9') return false;
  return true;
}

// A sequence number as the entry holds it: ten digits, "0" on the left.
bool parseTicket(const std::string& v, std::string& out) {
  // Pads on the left to ten digits, so "42" becomes "0000000042". Empty text, more than ten
  // characters, or any non-digit is refused.
  if (v.empty() || v.size() > 10 || v.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::string(10 - v.size(), '0') + v;
  return true;
}

// Writes a sibling file named with the process id, then renames it over OUT, so OUT is replaced in
// one step. After a failed write or rename the temporary file is removed and false is returned.
bool writeAtomically(const fs::path& out, const std::string& bytes) {
  fs::path tmp = out;
  tmp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.flush();
    if (!f) {
      std::error_code ec;
      fs::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, out, ec);
  if (ec) fs::remove(tmp, ec);
  return !ec;
}

// Checks the whole command line before it opens the site, then logs in. It produces a pending,
// code table or weighing report, either on the PDF printer or into an in-memory table, then writes
// the CSV or checks that the PDF exists. Exits 0 when written, 1 on failure, 2 for bad arguments
// or an unknown report code, and 3 when there is nothing to report.
int run(const Options& o) {
  const fs::path siteDir = o.positional()[0];
  const std::string code = o.positional().size() > 1 ? upperAscii(o.positional()[1]) : std::string();
  const bool pending = o.has("--pending");
  const std::optional<std::string> pdf = o.value("--pdf"), csv = o.value("--csv");
  auto value = [&](const char* option) { return o.value(option).value_or(""); };
  auto has = [&](const char* option) { return o.value(option).has_value(); };
  // Both outputs given, or neither, is refused: exactly one of --pdf and --csv is required.
  if (pdf.has_value() == csv.has_value()) return usage(tr("give one of --pdf and --csv"));
  const bool byToken = o.has("--token") || has("--token-file");
  // With a token, logInChoiceFault reports a clash between the log-in options; without one, --user
  // must be given a value.
  if (byToken && logInChoiceFault(o)) return usage(logInChoiceFault(o)->c_str());
  if (!byToken && value("--user").empty()) return usage(tr("--user (or a job token) is required"));
  // A code together with --pending, or neither of them, is refused.
  if (pending == !code.empty()) return usage(tr("give a report code or --pending"));
  if (code.size() > 8) return usage(tr("a report code has at most 8 characters"));
  // A COD prefix selects a code table report. Here codeReportTable only checks the number; its
  // file is looked up again once the tables are open.
  const bool codeTable = !pending && code.rfind("COD", 0) == 0;
  if (codeTable) {
    std::string file;
    int number = 0;
    if (!reports::codeReportTable(code, file, number)) return usage(tr("code table reports are COD01 to COD07"));
  }
  if (has("--codes") && !codeTable) return usage(tr("--codes belongs to the code table reports"));

  std::error_code ec;
  if (!fs::is_directory(siteDir, ec)) return usage(textf(tr("%s is not a directory"), siteDir.c_str()).c_str());
  // Output names are taken from where the command was started, the site from its own directory.
  const fs::path out = fs::absolute(pdf ? *pdf : *csv);
  auto site = SiteSession::open(siteDir, "report");
  if (!site) return 1;
  Runtime& rt = site->rt();
  try {
    if (int login = site->logIn(o, CommandRights{{2}}); login != 0) return login;

    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<ui::PdfPrintService> pdfService;
    if (pdf) {
      // Draws without a display unless the caller has already chosen a Qt platform; the font
      // aliases go into a temporary directory named with the process id.
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      ui::installFontAliases(fs::temp_directory_path() / ("kelvo-admin-fonts-" + std::to_string(::getpid())));
      // QGuiApplication keeps references to argc and argv while it exists, so they have static
      // storage rather than living on this stack frame.
      static int argc = 1;
      static char name[] = "kelvo-admin";
      static char* argv[] = {name, nullptr};
      app = std::make_unique<QGuiApplication>(argc, argv);
      // From here on, the runtime's printing goes to the PDF service writing OUT.
      pdfService = std::make_unique<ui::PdfPrintService>(out, 600);
      printing::printers(rt).use(pdfService.get());
    }

    reports::TableCollector table;
    reports::ColumnReportRows columnRows;
    bool columnTable = false;
    reports::ReportOutcome result;
    // Sends a report body to the PDF through printReport, or straight into the TableCollector for
    // CSV, so one body serves both outputs.
    auto produce = [&](std::string_view document,
                       const std::function<reports::ReportOutcome(reports::ReportCanvas&)>& body) {
      if (pdf) return reports::printReport(rt, "REPORT", document, body);
      return body(table);
    };
    bool reportSaysNoData = true;  // the reports give their own message, except the code tables'

    if (pending) {
      result = produce("IN-PROCESS KELVO Report", [&](reports::ReportCanvas& c) { return reports::produceInProcessReport(rt, c); });
    } else {
      if (!reports::openReportTables(rt, true)) return 1;
      WorkArea& replist = *workAreas(rt).find("REPLIST");
      std::string padded = code;
      padded.resize(8, ' ');
      // Report codes are kept padded to 8 with blanks, so "D1" is sought as "D1      ". An unknown
      // code exits with 2, as an argument error does.
      if (!replist.seek(padded, false)) {
        std::fprintf(stderr, "kelvo-admin report: %s %s\n", toUtf8Lossy(tis("ไม่พบรหัสรายงาน")).c_str(), code.c_str());
        return 2;
      }
      const std::string reportName = replist.field("NAME").asText();
      if (codeTable) {
        // By default the range covers the whole code table, its first and last CODE in the table's
        // order. The ends stay 20 blanks when the table is not open or is empty, and --codes
        // replaces both.
        reports::CodeReportChoice choice{padded, reportName, std::string(20, ' '), std::string(20, ' ')};
        std::string file;
        int number = 0;
        reports::codeReportTable(code, file, number);
        if (WorkArea* t = workAreas(rt).find(upperAscii(file))) {
          t->goTop();
          if (!t->eof()) choice.codeBeg = t->field("CODE").asText();
          t->goBottom();
          if (!t->eof()) choice.codeEnd = t->field("CODE").asText();
        }
        if (has("--codes") && !parseRange(value("--codes"), choice.codeBeg, choice.codeEnd))
          return usage(tr("--codes takes A:B"));
        // Code table reports print no message of their own when empty, so the command prints it at
        // the end.
        reportSaysNoData = false;
        result = produce("KELVO Report", [&](reports::ReportCanvas& c) { return reports::produceCodeTableReport(rt, choice, c, nullptr); });
      } else {
        // Starts from the default selection and overrides only the fields whose options were
        // given. A bad value exits with 2 before anything is produced.
        reports::WeighingSelection s = reports::defaultSelection(rt);
        s.reportCode = padded;
        s.eject = o.has("--eject");
        if (has("--from") && !parseDate(value("--from"), s.dayBeg)) return usage(tr("--from takes YYYY-MM-DD"));
        if (has("--to") && !parseDate(value("--to"), s.dayEnd)) return usage(tr("--to takes YYYY-MM-DD"));
        if (has("--time-from")) {
          if (!parseTime(value("--time-from"))) return usage(tr("--time-from takes HH:MM:SS"));
          s.timBeg = value("--time-from");
        }
        if (has("--time-to")) {
          if (!parseTime(value("--time-to"))) return usage(tr("--time-to takes HH:MM:SS"));
          s.timEnd = value("--time-to");
        }
        const std::pair<const char*, std::string*> tickets[] = {
            {"--in-from", &s.numBeg}, {"--in-to", &s.numEnd}, {"--out-from", &s.ticBeg}, {"--out-to", &s.ticEnd}};
        for (const auto& [flag, target] : tickets)
          if (has(flag) && !parseTicket(value(flag), *target))
            return usage(textf(tr("%s takes a number of up to 10 digits"), flag).c_str());
        const std::tuple<const char*, std::string*, std::string*> ranges[] = {
            {"--types", &s.typBeg, &s.typEnd},     {"--customers", &s.comBeg, &s.comEnd},
            {"--products", &s.proBeg, &s.proEnd}, {"--fourth", &s.tabBeg, &s.tabEnd},
            {"--trucks", &s.truBeg, &s.truEnd}};
        for (const auto& [flag, beg, end] : ranges)
          if (has(flag) && !parseRange(value(flag), *beg, *end))
            return usage((std::string(flag) + " takes A:B").c_str());
        // The selection is published as variables that the scope keeps only while this branch
        // runs.
        VariableScope scope(rt.vars());
        reports::publishSelection(scope, s);
        // Codes starting with D are line reports drawn through produce. Other codes are column
        // reports, which print on their own and, for CSV, fill columnRows instead of the table
        // collector.
        if (code[0] == 'D') {
          result = produce("KELVO Report", [&](reports::ReportCanvas& c) { return reports::produceLineReport(rt, s, c, nullptr); });
        } else {
          columnTable = csv.has_value();
          result = reports::produceColumnReport(rt, s, reportName, nullptr, columnTable ? &columnRows : nullptr);
        }
      }
    }
    // The tables are closed before the outcome is looked at, so every exit below leaves them
    // closed.
    workAreas(rt).closeAll();
    if (!result.ran) return 1;  // the report has said why
    // A period without weighings, for example, gives 0 items: exit 3 and no file is written.
    if (result.items == 0) {
      if (!reportSaysNoData) std::fprintf(stderr, "kelvo-admin report: %s\n", toUtf8Lossy(reports::messageNoData()).c_str());
      return 3;
    }
    if (csv) {
      // The first column says which rows are records and which are totals.
      const std::string text = columnTable ? reports::csvText(columnRows.header, columnRows.rows, columnRows.kinds)
                                           : reports::csvText(table.header(), table.rows(), table.kinds());
      // columnTable picks the source that was filled: columnRows for column reports, the collector
      // for all the others.
      if (!writeAtomically(out, text)) {
        std::fprintf(stderr, "kelvo-admin report: %s %s\n", toUtf8Lossy(tis("เขียนแฟ้มไม่ได้")).c_str(), out.c_str());
        return 1;
      }
    } else if (!fs::exists(out, ec)) {
      // The PDF service writes OUT itself; if OUT is missing after printing, the command fails.
      std::fprintf(stderr, "kelvo-admin report: %s %s\n", toUtf8Lossy(tis("เขียนแฟ้มไม่ได้")).c_str(), out.c_str());
      return 1;
    }
    return 0;
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin report: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  }
}

}  // namespace

// DIR alone with --pending, or DIR followed by CODE, hence one or two positionals.
const Command kReport{
    .name = "report",
    .usage = N_("report DIR (CODE | --pending) (--user CODE | --token | --token-file FILE) (--pdf OUT | --csv OUT) "
                "[selection]   print a report"),
    .help = kReportHelp,
    .main = run,
    .options = {{"--user", "CODE"},      {"--token"},          {"--token-file", "FILE"},  {"--pdf", "OUT"},
                {"--csv", "OUT"},        {"--pending"},        {"--from", "YYYY-MM-DD"}, {"--to", "YYYY-MM-DD"},
                {"--time-from", "HH:MM:SS"}, {"--time-to", "HH:MM:SS"}, {"--in-from", "N"},  {"--in-to", "N"},
                {"--out-from", "N"},     {"--out-to", "N"},    {"--types", "A:B"},       {"--customers", "A:B"},
                {"--products", "A:B"},   {"--fourth", "A:B"},  {"--trucks", "A:B"},      {"--codes", "A:B"},
                {"--eject"}},
    .positional = {1, 2}};

}  // namespace kelvo::admin
