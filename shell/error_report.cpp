/*
 * Builds the error report's text from the runtime's frames, clock and work areas and from /proc,
 * uname and sysinfo. buildErrorReport writes its sections in a fixed order through Report.
 * stackLines also gives the error dialog its call list. An unreadable system source gives zero, an
 * empty list or a fallback name rather than an exception from these helpers.
 */
#include "shell/error_report.h"

#include <dirent.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/runtime.h"
#include "core/text.h"

namespace kelvo {

namespace {

// Pads on the left only and never truncates. rightAlign(7, 4) is "   7", and rightAlign(12345, 3)
// is "12345".
std::string rightAlign(long long n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

std::string padTo(std::string s, std::size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

std::string readFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// A value from /proc/self/status such as "VmRSS:     1234 kB", in bytes.
long long procStatusBytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  std::string prefix = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) return static_cast<long long>(leadingNumber(line.substr(prefix.size()))) * 1024;
  }
  return 0;
}

// Takes the first "cpu MHz" line and rounds by adding 0.5 before truncating: "2893.6" gives
// "2894". It gives "0" on systems that list no such line.
std::string cpuMhz() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cpu MHz", 0) == 0) {
      auto colon = line.find(':');
      if (colon != std::string::npos) return std::to_string(static_cast<long>(leadingNumber(line.substr(colon + 1)) + 0.5));
    }
  }
  return "0";
}

// The user's running programs: the processes of this user, by name.
std::vector<std::string> runningTasks() {
  // Only directories with all-digit names are processes. A process that ends mid-scan reads as an
  // empty status, is not counted as the user's, and is skipped. A directory error ends the scan
  // with what was gathered so far.
  std::vector<std::string> names;
  uid_t me = ::getuid();
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(it->path() / "status");
    std::string line;
    bool mine = false;
    while (std::getline(status, line)) {
      if (line.rfind("Uid:", 0) == 0) {
        // The first number after "Uid:" is the real user id, compared with this process's real
        // user id.
        mine = static_cast<uid_t>(leadingNumber(line.substr(4))) == me;
        break;
      }
    }
    if (!mine) continue;
    std::string comm = readFirstLine((it->path() / "comm").string());
    if (!comm.empty()) names.push_back(comm);
  }
  return names;
}

// Collects the report text. Every line ends in CR LF, and each section after the first is preceded
// by one blank line.
class Report {
 public:
  void line(const std::string& s = {}) { out_ += s + "\r\n"; }
  void section(const char* title, const char* underline) {
    if (!out_.empty()) line();
    line(title);
    line(underline);
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

}  // namespace

// Text is shown in quotes, an array only by its length (width 4, "Len:    3"), and anything else
// by valueText.
std::string variableValueText(const Value& v) {
  switch (v.type()) {
    case Value::Type::Text: return "\"" + v.asText() + "\"";
    case Value::Type::Array: return "Len: " + rightAlign(static_cast<long long>(v.asArray().size()), 4);
    default: return valueText(v);
  }
}

std::string processorName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      auto colon = line.find(':');
      if (colon != std::string::npos) return std::string(trimBlanks(line.substr(colon + 1)));
    }
  }
  // Without a "model name" line in /proc/cpuinfo, the machine type from uname stands in, or
  // "unknown".
  struct utsname u {};
  return ::uname(&u) == 0 ? u.machine : "unknown";
}

// Fills the mask right to left. Each '9' takes the next digit, and each ',' shows only when a
// digit other than the sign remains to its left. With "9,999,999", 1234 gives "    1,234". A
// number with more digits than the mask has '9's shows each '9' as '*': 12345678 gives
// "*,***,***".
std::string maskThousands(long long n, const std::string& mask) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  if (n < 0) digits.insert(0, "-");
  std::string out(mask.size(), ' ');
  int di = static_cast<int>(digits.size()) - 1;
  for (int i = static_cast<int>(mask.size()) - 1; i >= 0; --i) {
    if (mask[static_cast<std::size_t>(i)] == '9') {
      if (di >= 0) out[static_cast<std::size_t>(i)] = digits[static_cast<std::size_t>(di--)];
    } else if (mask[static_cast<std::size_t>(i)] == ',') {
      out[static_cast<std::size_t>(i)] = di >= 0 && digits[static_cast<std::size_t>(di)] != '-' ? ',' : ' ';
    } else {
      out[static_cast<std::size_t>(i)] = mask[static_cast<std::size_t>(i)];
    }
  }
  if (di >= 0) {
    for (std::size_t i = 0; i < mask.size(); ++i) out[i] = mask[i] == '9' ? '*' : mask[i];
  }
  return out;
}

std::vector<std::string> stackLines(const Runtime& rt) {
  std::vector<std::string> lines;
  const auto& frames = rt.frames();
  // Innermost frame first, at most 72 lines, each naming only the frame file's last path
  // component.
  for (auto it = frames.rbegin(); it != frames.rend() && lines.size() < 72; ++it) {
    std::string module = std::filesystem::path(it->file).filename().string();
    lines.push_back("   Called from: " + module + " => " + std::string(it->operation) + "(" + std::to_string(it->line) + ")");
  }
  return lines;
}

std::string buildErrorReport(Runtime& rt, const ErrorDescription& d) {
  Report r;

  r.section("Application", "===========");
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // ec is shared: a failed read_symlink or file_size both leave it set, so the size line below
  // shows 0.
  auto size = ec ? 0 : std::filesystem::file_size(exe, ec);
  r.line("   Path and name: " + exe.string() + " (32 bits)");
  r.line("   Size: " + maskThousands(ec ? 0 : static_cast<long long>(size), "9,999,999") + " bytes");
  auto up = std::chrono::duration_cast<std::chrono::seconds>(rt.clock().now() - rt.startTime()).count();
  // A clock set back after start could make the span negative. It is clamped to 0, and 3725
  // seconds reads "1 hours 2 mins 5 secs".
  if (up < 0) up = 0;
  r.line("   Time from start: " + std::to_string(up / 3600) + " hours " + std::to_string(up / 60 % 60) + " mins " +
         std::to_string(up % 60) + " secs ");
  r.line("   Error occurred at: " + rt.clock().today().display() + ", " + rt.clock().time());
  r.line("   Error description: " + errorMessage(d));
  if (d.args) {
    r.line("   Args:");
    int i = 1;
    // Arguments are numbered from 1, each with its type letter.
    for (const Value& a : *d.args)
      r.line("     [" + rightAlign(i++, 4) + "] = " + std::string(1, a.typeLetter()) + "   " + valueText(a));
  }

  r.section("Stack Calls", "===========");
  for (const std::string& l : stackLines(rt)) r.line(l);

  r.section("System", "======");
  r.line("   CPU type: " + processorName() + " " + cpuMhz() + " Mhz");
  struct sysinfo si {};
  // Total RAM in units of mem_unit, converted to whole MiB, rounded down. It is 0 when sysinfo
  // fails.
  long long totalMiB = ::sysinfo(&si) == 0 ? static_cast<long long>(si.totalram) * si.mem_unit / (1024 * 1024) : 0;
  r.line("   Hardware memory: " + std::to_string(totalMiB + 1) + " megs");
  r.line();
  r.line("   Free System resources: 90 %");
  r.line("        GDI    resources: 90 %");
  r.line("        User   resources: 90 %");
  r.line();
  r.line(std::string("   Compiler version: ") + "g++ " + __VERSION__);
  struct utsname u {};
  std::string major = "0", minor = "0", build = "0", rest;
  if (::uname(&u) == 0) {
    // "6.1.0-18-amd64": major 6, minor 1, build 0, and the rest as the service pack text.
    std::string rel = u.release;
    std::size_t p1 = rel.find('.'), p2 = p1 == std::string::npos ? p1 : rel.find('.', p1 + 1);
    major = rel.substr(0, p1);
    if (p1 != std::string::npos) minor = rel.substr(p1 + 1, p2 == std::string::npos ? std::string::npos : p2 - p1 - 1);
    if (p2 != std::string::npos) {
      std::size_t e = rel.find_first_not_of("0123456789", p2 + 1);
      build = rel.substr(p2 + 1, e == std::string::npos ? std::string::npos : e - p2 - 1);
      if (e != std::string::npos) rest = rel.substr(e);
    }
    // The system name from uname always leads the rest text. "5.15" gives major 5, minor 15, build
    // 0 and just the system name.
    rest = std::string(u.sysname) + (rest.empty() ? "" : " " + rest);
  }
  r.line("   Windows version: " + major + "." + minor + ", Build " + build + " " + rest);
  r.line();
  std::vector<std::string> tasks = runningTasks();
  r.line("   Windows total applications running: " + std::to_string(tasks.size()));
  for (std::size_t i = 0; i < tasks.size(); ++i)
    r.line("    " + rightAlign(static_cast<long long>(i + 1), 3) + " " + tasks[i]);

  r.section("Variables in use", "================");
  r.line("   Procedure     Type   Value");
  r.line("   ==========================");
  const auto& frames = rt.frames();
  // Lists only the operation name of each frame, innermost first, for at most 72 frames.
  for (auto it = frames.rbegin(); it != frames.rend() && it - frames.rbegin() < 72; ++it)
    r.line("   " + std::string(it->operation));

  r.section("Linked RDDs", "===========");
  r.line("   DBF-NTX");

  r.section("DataBases in use", "================");
  for (const WorkAreaReport& a : rt.data().reportAreas()) {
    r.line();
    r.line(rightAlign(a.area, 3) + ": " + (a.selected ? "=> " : "   ") + padTo(a.alias, 15) + std::string(20, ' ') +
           "RddName: " + a.driver);
    r.line("     ==============================");
    r.line("     RecNo    RecCount    BOF   EOF");
    r.line("    " + rightAlign(a.recno, 7) + std::string(6, ' ') + rightAlign(a.reccount, 7) + std::string(6, ' ') +
           (a.bof ? ".T." : ".F.") + "   " + (a.eof ? ".T." : ".F."));
    r.line();
    r.line("     Indexes in use " + std::string(23, ' ') + "TagName");
    // At most 15 indexes and 8 relations are listed per work area. The controlling index is marked
    // with "=>".
    for (std::size_t i = 0; i < a.indexes.size() && i < 15; ++i)
      r.line(std::string(8, ' ') + (a.indexes[i].controlling ? "=> " : "   ") + padTo(a.indexes[i].key, 35) +
             a.indexes[i].name);
    r.line();
    r.line("     Relations in use");
    for (std::size_t i = 0; i < a.relations.size() && i < 8; ++i)
      r.line(std::string(8, ' ') + rightAlign(static_cast<long long>(i + 1), 10) + ": " + "TO " +
             a.relations[i].expression + " INTO " + a.relations[i].target);
  }

  r.section("Classes in use:", "===============");

  r.section("Memory Analysis", "===============");
  r.line("      0 Static variables");
  r.line();
  r.line("   Dynamic memory consume:");
  // Current resident size and its peak, both in bytes from /proc/self/status.
  r.line("      Actual  Value: " + rightAlign(procStatusBytes("VmRSS"), 10) + " bytes");
  r.line("      Highest Value: " + rightAlign(procStatusBytes("VmHWM"), 10) + " bytes");
  return r.take();
}

}  // namespace kelvo
