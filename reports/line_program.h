// Line programs: the print commands of a report definition, compiled once, and the
// interpreter that runs one section of them at each point of a report (REPMAKE) with the
// page model every line-program report shares (the page change, the page variables, the
// accumulators).
//
// Line format (positions 1-based): 1 section letter H G B D E S T F (or I for a setting
// line), 3-4 command, 6-10 sub-command, 12-16 / 18-22 / 24-28 numbers A, B, C in
// hundredths, 18-200 expression X (LF, NF, SM, NA), 24-200 expression Y (LO).
//
// Every expression of the program is checked before anything prints: a line that does not
// compile is reported through the error handler with the file, the line number and its
// text, so a report never stops half-way on a typing mistake in its definition.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"
#include "core/variables.h"
#include "reports/definition_table.h"
#include "reports/report_canvas.h"

namespace kelvo::reports {

enum class LineCommand { LF, NF, LO, NH, LH, LV, LX, SM, NA };

struct ProgramLine {
  int number = 0;
  std::string text;
  char section = 0;  // upper case
  LineCommand command = LineCommand::LF;
  // Text commands: alignment and font 1..3; rules: pen 1..3; 0 draws nothing.
  TextAlign align = TextAlign::Left;
  int style = 0;
  double a = 0, b = 0, c = 0;  // in inches (or plain numbers for LX, SM, NA)
  std::shared_ptr<const CodeBlock> expression;  // X or Y; null when empty
};

struct InputSetting {
  int number = 0;  // 1..10
  std::shared_ptr<const CodeBlock> title, prompt, defaultValue;
};

struct LineSettings {
  std::string index, group, block, condition;  // upper-cased expression texts, "" when absent
  double leftMargin = 0;                       // inches
  std::vector<InputSetting> inputs;
};

struct LineProgram {
  std::string file;
  std::vector<ProgramLine> lines;
  LineSettings settings;
  bool has(char section) const;
};

// Reads the lines and compiles every expression (the setting lines' too). A line that does
// not compile is handed to the error handler (which, in the program, ends it) naming the
// file, the line number and the text.
LineProgram compileLineProgram(Runtime& rt, const std::vector<DefinitionLine>& lines, std::string_view file);

// Asks the I,INPUT questions of a program (GETBOX) and stores each answer, as text, in
// CDNAME[n]. The answer is a value and is never evaluated.
void askInputs(Runtime& rt, const LineProgram& program);

// The input box of GETBOX; the program's Qt dialog, a scripted one in tests. Without one
// (the command line) GETBOX answers the default.
class InputBox {
 public:
  virtual ~InputBox() = default;
  // The entry's text: `defaultValue` padded with blanks or cut to 40 characters, edited.
  virtual std::string ask(const std::string& title, const std::string& prompt, const std::string& defaultValue) = 0;
};

// Per-workstation services of the reports subsystem (rt.component<ReportServices>()).
struct ReportServices {
  explicit ReportServices(Runtime&) {}
  InputBox* inputBox = nullptr;
  class LineProgramRun* active = nullptr;  // the run REPMAKE works on
};

// GETBOX(title, prompt, default): 40 characters.
std::string GETBOX(Runtime& rt, const std::string& title, const std::string& prompt, const std::string& defaultValue);

// One run of a line program: publishes the page variables for its lifetime, draws on the
// canvas and keeps the page model. The caller drives the records and calls section() and
// pageChange(); see the reports for the loops.
class LineProgramRun {
 public:
  struct Options {
    bool accumulators = true;  // CSUB, CSUM, CTOT, CDNAME, NSUM, NSUB (not for code tables)
    bool condition = true;     // CFCOND
    bool groupPages = false;   // NPGNO counted (weighing report)
  };
  // `definitionArea` is made current while expressions are evaluated, `dataArea` after.
  LineProgramRun(Runtime& rt, const LineProgram& program, ReportCanvas& canvas, Options options, int definitionArea,
                 int dataArea);
  ~LineProgramRun();
  LineProgramRun(const LineProgramRun&) = delete;
  LineProgramRun& operator=(const LineProgramRun&) = delete;

  // REPMAKE: runs the commands of `section`, in file order.
  void section(char section);
  // The page change: section F on the ending page when a record has been reported, end
  // it, new page (NPAGE + 1, NPGNO + 1, NLINE 0, rule area reset), section H.
  void pageChange();
  // Before a record prints: the page change when no page is open yet or NLINE has reached
  // the lines per page. A page always takes at least one record, so a header that fills
  // the page alone cannot make pages for ever; and no page starts before something
  // selected is about to print.
  void makeRoom();
  // A new page without the ending page's footer (new page per group).
  void ejectPage();
  // Ends the open page without section F.
  void finish();
  bool pageOpen() const { return pageOpen_; }
  // NLINE has reached the lines per page.
  bool pageFull();
  int pagesPrinted() const { return pages_; }

  double number(std::string_view name) const;
  void setNumber(std::string_view name, double v);
  void add(std::string_view name, double v) { setNumber(name, number(name) + v); }
  // Clears accumulator list "CSUB", "CSUM" or "CTOT".
  void clear(std::string_view list);

  Runtime& runtime() { return rt_; }

 private:
  void run(const ProgramLine& line);
  std::string textOf(const ProgramLine& line);
  int x(double inches) const;
  void startPage();

  Runtime& rt_;
  const LineProgram& program_;
  ReportCanvas& canvas_;
  Options options_;
  int definitionArea_, dataArea_;
  VariableScope scope_;
  ReportServices& services_;
  LineProgramRun* savedActive_;
  bool pageOpen_ = false;
  int pages_ = 0;
  int recordsOnPage_ = 0;
  char section_ = 0;  // the section running
  double lineSpacing_ = 1, dpiX_ = 1, dpiY_ = 1, offset_ = 0;
  Value scratch_;
};

// REPLINE, RPCOND, GETBOX and REPMAKE for expressions; called by registerReportFunctions.
void registerLineProgramFunctions(Runtime& rt);

// A configuration value read as a number whether it was loaded as text or number.
double configNumber(Runtime& rt, std::string_view name, double fallback);

}  // namespace kelvo::reports
