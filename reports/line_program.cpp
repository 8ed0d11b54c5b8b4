/*
 * Compiles a line-type report definition into program lines and runs them on a canvas.
 * compileLineProgram reads each line by fixed columns: "I,..." settings, or a section letter, a
 * two-letter command, a style word, three hundredths-of-an-inch numbers and an expression, with
 * every expression syntax-checked first so errors name file and line. LineProgramRun declares the
 * report variables in its own scope, registers itself as the active run and derives fonts, pens
 * and line spacing from configuration. section() runs one section's lines, and the page calls keep
 * NLINE, NPAGE and NPGNO in step. The registered functions let definition expressions reach the
 * active run.
 */
#include "reports/line_program.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "core/stored_expression.h"
#include "core/text.h"
#include "storage/expr/errors.h"
#include "storage/expr/function_args.h"
#include "storage/expr/parser.h"
#include "storage/work_areas.h"
#include "tickets/text_helpers.h"

namespace kelvo::reports {

namespace {

// Slots per accumulator list (CSUB, CSUM, CTOT); SM line numbers 1..40 address them.
constexpr int kAccumulators = 40;
// Slots of CDNAME, addressed by NA lines and INPUT numbers 1..10.
constexpr int kNames = 10;

// Only blanks are trimmed, not other trailing characters.
std::string rtrim(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// Returns empty when the field starts past the end, so short lines read as blank fields.
std::string cut(std::string_view s, std::size_t from, std::size_t len = std::string_view::npos) {
  if (from >= s.size()) return {};
  return std::string(s.substr(from, len));
}

// A number field of a line: the leading numeric characters (blanks skipped), 0 when none.
double numberAt(std::string_view line, std::size_t from, std::size_t len) {
  std::string f = std::string(trimBlanks(cut(line, from, len)));
  // No end check: " 125" gives 125 and "x12" gives 0.
  return std::strtod(f.c_str(), nullptr);
}

// Raises a syntax-class REPORT error whose description carries file, line number and line text;
// rt.fail does not return.
[[noreturn]] void definitionError(Runtime& rt, std::string_view file, const DefinitionLine& line,
                                  const std::string& what) {
  ErrorDescription d;
  d.genCode = gencode::kSyntax;
  d.subsystem = "REPORT";
  d.subCode = 1;
  d.description =
      "Report definition " + std::string(file) + " line " + std::to_string(line.number) + ": " + what + ": " + line.text;
  d.fileName = std::string(file);
  d.operation = "REPMAKE";
  rt.fail(d);
}

// Checks `text` before anything runs and compiles it (cached per workstation).
std::shared_ptr<const CodeBlock> compileChecked(Runtime& rt, std::string_view file, const DefinitionLine& line,
                                                const std::string& text) {
  // A blank expression gives no block; textOf then yields empty text and SM and NA lines are
  // skipped.
  if (trimBlanks(text).empty()) return nullptr;
  try {
    (void)expr::parse(text);
  } catch (const expr::SyntaxError& e) {
    // The parser's position is zero-based, hence the +1 in the message.
    definitionError(rt, file, line,
                    "syntax error at position " + std::to_string(e.pos + 1) + " of \"" + text + "\" (" + e.what + ")");
  }
  return rt.compiler().compile(text);
}

// Only an exact two-letter match counts; a line with an unknown command is dropped by
// compileLineProgram.
bool commandOf(std::string_view code, LineCommand& out) {
  static const std::pair<const char*, LineCommand> kCommands[] = {
      {"LF", LineCommand::LF}, {"NF", LineCommand::NF}, {"LO", LineCommand::LO}, {"NH", LineCommand::NH},
      {"LH", LineCommand::LH}, {"LV", LineCommand::LV}, {"LX", LineCommand::LX}, {"SM", LineCommand::SM},
      {"NA", LineCommand::NA}};
  for (const auto& [name, c] : kCommands)
    if (code == name) {
      out = c;
      return true;
    }
  return false;
}

Value* listVariable(Runtime& rt, std::string_view name) {
  Value* v = rt.vars().find(name);
  // A missing name or a non-array value raises an undefined-variable error instead of returning.
  if (!v || !v->isArray()) expr::undefinedName(rt, "Undefined variable " + std::string(name));
  return v;
}

}  // namespace

bool LineProgram::has(char s) const {
  return std::any_of(lines.begin(), lines.end(), [&](const ProgramLine& l) { return l.section == s; });
}

// Keys are the first seven characters uppercased, with the value taken from the ninth character
// on.
LineProgram compileLineProgram(Runtime& rt, const std::vector<DefinitionLine>& lines, std::string_view file) {
  LineProgram p;
  p.file = std::string(file);
  for (const DefinitionLine& dl : lines) {
    const std::string& t = dl.text;
    if (t.empty()) continue;
    const std::string key = upperAscii(cut(t, 0, 7));
    const std::string value = std::string(trimBlanks(cut(t, 8)));
    // These four expressions are uppercased and compiled only as a check; the settings keep the
    // text.
    if (key == "I,INDEX" || key == "I,GROUP" || key == "I,BLOCK" || key == "I,CONDI") {
      std::string e = upperAscii(value);
      compileChecked(rt, file, dl, e);
      if (key == "I,INDEX") p.settings.index = e;
      else if (key == "I,GROUP") p.settings.group = e;
      else if (key == "I,BLOCK") p.settings.block = e;
      else p.settings.condition = e;
      continue;
    }
    if (key == "I,LEFTM") {
      // The margin is in hundredths of an inch: "150" gives 1.5 inches.
      p.settings.leftMargin = numberAt(value, 0, std::string::npos) / 100.0;
      continue;
    }
    if (key == "I,INPUT") {
      // Comma fields 3..6 hold the slot number and the title, prompt and default expressions;
      // slots outside 1..10 are dropped, and 2.5 passes as slot 2.
      double n = tickets::splitNumber(tickets::splitField(t, 3, ","));
      if (n >= 1 && n < kNames + 1) {
        InputSetting in;
        in.number = static_cast<int>(n);
        in.title = compileChecked(rt, file, dl, tickets::splitField(t, 4, ","));
        in.prompt = compileChecked(rt, file, dl, tickets::splitField(t, 5, ","));
        in.defaultValue = compileChecked(rt, file, dl, tickets::splitField(t, 6, ","));
        p.settings.inputs.push_back(std::move(in));
      }
      continue;
    }
    // The first character names the section, one of H G B D E S T F; other lines are ignored.
    const char section = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    if (std::string_view("HGBDESTF").find(section) == std::string_view::npos) continue;
    ProgramLine line;
    if (!commandOf(upperAscii(cut(t, 2, 2)), line.command)) continue;
    line.number = dl.number;
    line.text = t;
    line.section = section;
    // Characters 6..10 hold the style word, such as SAYR2 or LINE1; its last digit 1..3 is the
    // style, and style 0 leaves a drawing command drawing nothing.
    const std::string sub = upperAscii(cut(t, 5, 5));
    const char digit = sub.size() == 5 ? sub[4] : 0;
    const bool styleDigit = digit >= '1' && digit <= '3';
    switch (line.command) {
      case LineCommand::LF:
      case LineCommand::NF:
      case LineCommand::LO:
        if (styleDigit && sub.compare(0, 3, "SAY") == 0 && (sub[3] == 'R' || sub[3] == 'L' || sub[3] == 'C')) {
          line.style = digit - '0';
          line.align = sub[3] == 'R' ? TextAlign::Left : sub[3] == 'L' ? TextAlign::Right : TextAlign::Center;
        }
        break;
      case LineCommand::LH:
      case LineCommand::LV:
      case LineCommand::LX:
        if (styleDigit && sub.compare(0, 4, "LINE") == 0) line.style = digit - '0';
        break;
      default: break;
    }
    // Three numbers in hundredths at characters 12-16, 18-22 and 24-28: "  250" gives 2.5.
    line.a = numberAt(t, 11, 5) / 100.0;
    line.b = numberAt(t, 17, 5) / 100.0;
    line.c = numberAt(t, 23, 5) / 100.0;
    switch (line.command) {
      case LineCommand::LF:
      case LineCommand::NF:
      case LineCommand::SM:
      // The expression runs from character 18 to the end for these commands, and from character 24
      // for LO, after its a and b.
      case LineCommand::NA: line.expression = compileChecked(rt, file, dl, rtrim(cut(t, 17))); break;
      case LineCommand::LO: line.expression = compileChecked(rt, file, dl, rtrim(cut(t, 23))); break;
      default: break;
    }
    p.lines.push_back(std::move(line));
  }
  return p;
}

// Without an input box service the default comes back. The answer is always 40 characters, cut or
// padded with blanks.
std::string GETBOX(Runtime& rt, const std::string& title, const std::string& prompt, const std::string& defaultValue) {
  std::string answer = defaultValue;
  if (InputBox* box = rt.component<ReportServices>().inputBox) {
    std::string shown = defaultValue;
    shown.resize(40, ' ');
    answer = box->ask(title, prompt, shown);
  }
  answer.resize(40, ' ');
  return answer;
}

// The title, prompt and default are evaluated under the definition file's stored-expression scope,
// and non-text values are turned into text. Each answer goes into CDNAME, which exists only for
// runs with accumulators.
void askInputs(Runtime& rt, const LineProgram& program) {
  auto text = [&](const std::shared_ptr<const CodeBlock>& b) {
    if (!b) return std::string();
    Value v = b->eval(rt, {});
    return v.isText() ? v.asText() : valueText(v);
  };
  for (const InputSetting& in : program.settings.inputs) {
    std::string title, prompt, defaultValue;
    {
      StoredExpressionScope stored(rt, program.file);
      title = text(in.title);
      prompt = text(in.prompt);
      defaultValue = text(in.defaultValue);
    }
    std::string answer = GETBOX(rt, title, prompt, defaultValue);
    Value* names = listVariable(rt, "CDNAME");
    names->asArray()[static_cast<std::size_t>(in.number - 1)] = Value::text(std::move(answer));
  }
}

// A number is used as it is, and a text is parsed: " 66 " gives 66, while "x", a blank text or any
// other type gives the fallback.
double configNumber(Runtime& rt, std::string_view name, double fallback) {
  const Value* v = rt.vars().find(name);
  if (!v) return fallback;
  if (v->isNumber()) return v->num();
  if (v->isText()) {
    std::string t(trimBlanks(v->asText()));
    if (t.empty()) return fallback;
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    return end == t.c_str() ? fallback : d;
  }
  return fallback;
}

LineProgramRun::LineProgramRun(Runtime& rt, const LineProgram& program, ReportCanvas& canvas, Options options,
                               int definitionArea, int dataArea)
    : rt_(rt),
      program_(program),
      canvas_(canvas),
      options_(options),
      definitionArea_(definitionArea),
      dataArea_(dataArea),
      scope_(rt.vars()),
      services_(rt.component<ReportServices>()),
      savedActive_(services_.active) {
  // Registering the run lets REPMAKE reach it; the destructor puts back the run that was active
  // before, so nested runs unwind correctly.
  services_.active = this;
  PageGeometry g = canvas.geometry();
  // A dpi of at least 1 keeps the inch-to-dot conversions defined.
  dpiX_ = g.dpiX > 0 ? g.dpiX : 1;
  dpiY_ = g.dpiY > 0 ? g.dpiY : 1;
  // A page length below one line would make pages for ever: it reads as the default.
  double maxLines = std::trunc(configNumber(rt, "CPAGEL", 60));
  if (!(maxLines >= 1)) maxLines = 60;
  double feed = std::max(0.0, std::trunc(configNumber(rt, "CPLENGHT", 5)));
  // Page height shared by lines plus feed: 3300 dots over 60+5 gives 50.77, truncated to 50 dots
  // per line.
  lineSpacing_ = std::max(1.0, std::trunc(g.height / (maxLines + feed)));
  // The margin in dots: 0.5 inches at 300 dpi gives 150.
  offset_ = std::trunc(program.settings.leftMargin * dpiX_);

  auto num = [&](const char* name, double v) { scope_.declare(name, Value::number(v)); };
  scope_.declare("OPRN", Value::text("REPORT"));
  num("NVERT", g.height);
  num("NHORZ", g.width);
  num("NVGRAPH", dpiY_);
  num("NHGRAPH", dpiX_);
  num("NMAXL", maxLines);
  num("NLSPACE", lineSpacing_);
  num("COFFSET", offset_);
  num("NLINE", 0);
  // NMINLH 99999 with NMAXLH 0 means no rule on the page yet; LV draws only once the minimum is at
  // or below the maximum.
  num("NMINLH", 99999);
  num("NMAXLH", 0);
  num("NPAGE", 0);
  num("NPGNO", 0);
  num("NITEM", 0);
  // Without this option, SM, NA and INPUT lines fail with an undefined variable.
  if (options.accumulators) {
    num("NSUM", 0);
    num("NSUB", 0);
    for (const char* list : {"CSUB", "CSUM", "CTOT"})
      scope_.declare(list, Value::array(Array(kAccumulators, Value::number(0))));
    scope_.declare("CDNAME", Value::array(Array(kNames)));
  }
  if (options.condition) scope_.declare("CFCOND", Value::text(program.settings.condition));

  std::vector<ReportFont> fonts;
  // Configured sizes are multiplied by CPRNFAC, at 0.5 points per unit: the default height -10
  // gives -20 units, or -10 points.
  const double factor = configNumber(rt, "CPRNFAC", 2.0);
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    fonts.push_back({rt.vars().text("CFONT" + n), configNumber(rt, "CWIDTH" + n, 0) * factor,
                     configNumber(rt, "CHEIGHT" + n, -10) * factor, 0.5});
  }
  canvas.setFonts(fonts);
  // Pen styles 1..3 map to these widths, 1, 3 and 6 by default.
  canvas.setPens({static_cast<int>(configNumber(rt, "CPEN1", 1)), static_cast<int>(configNumber(rt, "CPEN2", 3)),
                  static_cast<int>(configNumber(rt, "CPEN3", 6))});
}

LineProgramRun::~LineProgramRun() { services_.active = savedActive_; }

// A missing or non-numeric variable reads as 0.
double LineProgramRun::number(std::string_view name) const {
  const Value* v = rt_.vars().find(name);
  return v && v->isNumber() ? v->num() : 0;
}

void LineProgramRun::setNumber(std::string_view name, double v) { rt_.vars().set(name, Value::number(v)); }

void LineProgramRun::clear(std::string_view list) {
  Value* v = listVariable(rt_, list);
  for (Value& item : v->asArray()) item = Value::number(0);
}

bool LineProgramRun::pageFull() { return number("NLINE") >= number("NMAXL"); }

// Inches to dots plus the margin: 2.0 inches at 300 dpi with offset 150 gives 750.
int LineProgramRun::x(double inches) const { return static_cast<int>(std::lround(inches * dpiX_ + offset_)); }

void LineProgramRun::section(char s) {
  WorkAreas& areas = workAreas(rt_);
  if (definitionArea_ > 0) areas.select(definitionArea_);
  // The guard's destructor gives back the outer canvas section and the data area, even when a
  // line's error unwinds the pass.
  struct Back {
    WorkAreas& areas;
    int data;
    ReportCanvas& canvas;
    char outer;
    ~Back() {
      canvas.section(outer);
      if (data > 0) areas.select(data);
    }
  } back{areas, dataArea_, canvas_, section_};
  section_ = s;
  canvas_.section(s);
  // One pass over the section: a table a line opens or selects stays current for the lines
  // after it, and the program has its own area back at the end.
  StoredExpressionScope pass(rt_, program_.file);
  for (const ProgramLine& line : program_.lines)
    if (line.section == s) run(line);
  section_ = back.outer;
}

std::string LineProgramRun::textOf(const ProgramLine& line) {
  if (!line.expression) return {};
  Value v = line.expression->eval(rt_, {});
  if (!v.isText()) {
    DefinitionLine dl{line.number, line.text};
    // A non-text result is a definition error that names the value's type letter.
    definitionError(rt_, program_.file, dl, "the expression gives " + std::string(1, v.typeLetter()) + ", not text");
  }
  return std::string(trimBlanks(v.asText()));
}

void LineProgramRun::run(const ProgramLine& line) {
  // A definition's lines may read the tables but change none; an error names file and line.
  StoredExpressionScope stored(rt_, program_.file, line.number);
  switch (line.command) {
    case LineCommand::LF:
    case LineCommand::NF: {
      // LF moves down one line before drawing, while NF draws on the current line; y is NLINE
      // times the line spacing.
      if (line.command == LineCommand::LF) add("NLINE", 1);
      const int y = static_cast<int>(number("NLINE") * lineSpacing_);
      std::string t = textOf(line);
      if (line.style > 0) canvas_.text(y, x(line.a), t, line.style, line.align);
      return;
    }
    case LineCommand::LO: {
      // LO places text absolutely: a is inches from the top and b is inches across.
      const int y = static_cast<int>(std::lround(line.a * dpiY_));
      std::string t = textOf(line);
      if (line.style > 0) canvas_.text(y, x(line.b), t, line.style, line.align);
      return;
    }
    // The top of the vertical-rule area becomes the position of the next line.
    case LineCommand::NH: setNumber("NMINLH", (number("NLINE") + 1) * lineSpacing_); return;
    case LineCommand::LH: {
      add("NLINE", 1);
      // The rule sits one line below the advanced line, and its y widens the range that LV spans.
      const double y = (number("NLINE") + 1) * lineSpacing_;
      if (line.style > 0) canvas_.line(static_cast<int>(y), x(line.a), static_cast<int>(y), x(line.b), line.style);
      setNumber("NMINLH", std::min(number("NMINLH"), y));
      setNumber("NMAXLH", std::max(number("NMAXLH"), y));
      return;
    }
    case LineCommand::LV: {
      // LV spans from the highest to the lowest rule drawn on this page.
      const double top = number("NMINLH"), bottom = number("NMAXLH");
      // Without a horizontal rule on the page there is no area to span.
      if (line.style > 0 && top <= bottom)
        canvas_.line(static_cast<int>(top), x(line.a), static_cast<int>(bottom), x(line.a), line.style);
      return;
    }
    case LineCommand::LX:
      if (line.style > 0)
        canvas_.line(static_cast<int>((std::trunc(line.b) + 1) * lineSpacing_), x(line.a),
                     static_cast<int>((std::trunc(line.c) + 1) * lineSpacing_), x(line.a), line.style);
      return;
    case LineCommand::SM: {
      const double k = std::trunc(line.a);
      if (!(k >= 1 && k <= kAccumulators) || !line.expression) return;
      for (const char* list : {"CSUB", "CSUM", "CTOT"}) {
        // The expression is evaluated once per list, three times in all; each slot keeps the
        // widest width and decimals seen, and a non-number slot restarts from 0 at width 10.
        Value v = line.expression->eval(rt_, {});
        if (!v.isNumber()) {
          DefinitionLine dl{line.number, line.text};
          definitionError(rt_, program_.file, dl, "the expression gives " + std::string(1, v.typeLetter()) + ", not a number");
        }
        Value& item = listVariable(rt_, list)->asArray()[static_cast<std::size_t>(k) - 1];
        Number sum = item.isNumber() ? item.asNumber() : Number{0, 10, 0};
        sum.value += v.num();
        sum.decimals = std::max(sum.decimals, v.asNumber().decimals);
        sum.width = std::max(sum.width, v.asNumber().width);
        item = Value::number(sum);
      }
      return;
    }
    case LineCommand::NA: {
      const double k = std::trunc(line.a);
      if (!(k >= 1 && k <= kNames) || !line.expression) return;
      Value v = line.expression->eval(rt_, {});
      // Any value type is stored in the name slot, unchecked.
      listVariable(rt_, "CDNAME")->asArray()[static_cast<std::size_t>(k) - 1] = std::move(v);
      return;
    }
  }
}

// Resets the rule range and NLINE, counts NPAGE, then runs the header section H.
void LineProgramRun::startPage() {
  setNumber("NMINLH", 99999);
  setNumber("NMAXLH", 0);
  setNumber("NPAGE", number("NPAGE") + 1);
  setNumber("NLINE", 0);
  canvas_.startPage();
  pageOpen_ = true;
  ++pages_;
  recordsOnPage_ = 0;
  section('H');
}

void LineProgramRun::pageChange() {
  if (pageOpen_) {
    // The footer runs only once an item has been counted.
    if (number("NITEM") > 0) section('F');
    canvas_.endPage();
    pageOpen_ = false;
  }
  if (options_.groupPages) add("NPGNO", 1);
  startPage();
}

void LineProgramRun::makeRoom() {
  // A new page is started only when the open page already holds a record and is full, so each page
  // takes at least one record even if its header filled it.
  if (!pageOpen_ || (recordsOnPage_ > 0 && pageFull())) pageChange();
  ++recordsOnPage_;
}

// Unlike pageChange, no footer is run, and NPGNO restarts at 1 in group-page mode.
void LineProgramRun::ejectPage() {
  if (pageOpen_) {
    canvas_.endPage();
    pageOpen_ = false;
  }
  if (options_.groupPages) setNumber("NPGNO", 1);
  startPage();
  recordsOnPage_ = 1;  // the record that asked for the new page prints on it
}

// Closes the last page without running a footer.
void LineProgramRun::finish() {
  if (pageOpen_) {
    canvas_.endPage();
    pageOpen_ = false;
  }
}

void registerLineProgramFunctions(Runtime& rt) {
  FunctionRegistry& f = rt.functions();
  f.add("REPLINE", [](Runtime& rt, std::span<const Value> a) {
    double lines = expr::numArg(rt, "REPLINE", a, 0);
    const Value* line = rt.vars().find("NLINE");
    if (!line || !line->isNumber()) expr::undefinedName(rt, "Undefined variable NLINE");
    // Adds the argument to NLINE, so NLINE 10 with REPLINE(2) gives 12; the empty text result lets
    // the call sit inside a text expression.
    rt.vars().set("NLINE", Value::number(line->num() + lines));
    return Value::text("");
  });
  f.add("RPCOND", [](Runtime& rt, std::span<const Value>) {
    std::string cond = rt.vars().text("CFCOND");
    // A blank CFCOND accepts every record; any other condition must give a logical value.
    if (trimBlanks(cond).empty()) return Value::logical(true);
    Value v = rt.eval(cond);
    if (!v.isLogical()) {
      std::array<Value, 1> args{v};
      expr::argumentError(rt, "RPCOND", args, "logical value expected");
    }
    return v;
  });
  f.add("GETBOX", [](Runtime& rt, std::span<const Value> a) {
    auto arg = [&](std::size_t i) { return expr::optTextArg(rt, "GETBOX", a, i); };
    return Value::text(GETBOX(rt, arg(0), arg(1), arg(2)));
  });
  f.add("REPMAKE", [](Runtime& rt, std::span<const Value> a) {
    if (a.empty() || !a[0].isText() || a[0].asText().empty()) expr::argumentError(rt, "REPMAKE", a);
    LineProgramRun* run = rt.component<ReportServices>().active;
    if (!run) expr::undefinedName(rt, "REPMAKE outside a report");
    // Runs the section named by the argument's first letter, uppercased, on the active run:
    // "footer" runs F.
    run->section(static_cast<char>(std::toupper(static_cast<unsigned char>(a[0].asText()[0]))));
    return Value();
  });
}

}  // namespace kelvo::reports
