// The code tables on a large TruckDT: the import of N trucks from a CSV file (kelvo-admin
// import as a whole process, on a site made by kelvo-admin init), then, in this process,
// the browser opened in management mode (browseCodeTable until the list shows its first screen),
// a page down, a thumb drag to places spread over the table, and the look-up of an
// existing code (the code field's validation, no window).
//
//   codetables_bench [N]     (default 50000)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codetables/code_browser.h"
#include "codetables/code_editor.h"
#include "core/cp874.h"
#include "core/runtime.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/work_areas.h"

using namespace kelvo;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

double ms(Steady::time_point a, Steady::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

struct Figures {
  std::vector<double> v;
  void add(double x) { v.push_back(x); }
  void print(const char* what) {
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    std::printf("%-44s n=%-5zu mean %8.3f ms  median %8.3f ms  max %8.3f ms\n", what, v.size(), sum / v.size(),
                v[v.size() / 2], v.back());
  }
};

std::string truckCode(long i) {
  char c[32];
  std::snprintf(c, sizeof c, "%02ld-%04ld", 10 + i % 90, i / 90);
  return c;
}

// The browser as the operator would use it, timed: opened, pages down, thumb drags.
class TimedWindows final : public CodeTableWindows {
 public:
  Steady::time_point started;
  double openMs = 0;
  Figures pageDown, thumb;
  std::uint32_t keys = 0;

  void runBrowser(CodeBrowser& b) override {
    b.list().setRowCount(18);  // the 490-pixel window's list
    b.opened();
    (void)b.list().rows();
    (void)b.list().position();  // the scroll bar's thumb
    openMs = ms(started, Steady::now());
    BrowseModel& list = b.list();
    keys = list.count();
    for (int i = 0; i < 200; ++i) {
      auto t = Steady::now();
      list.pageDown();
      (void)list.rows();
      (void)list.position();
      pageDown.add(ms(t, Steady::now()));
    }
    std::mt19937 rng(11);
    for (int i = 0; i < 200; ++i) {
      std::uint32_t k = 1 + rng() % std::max<std::uint32_t>(keys, 1);
      auto t = Steady::now();
      list.thumbTo(k);
      (void)list.rows();
      (void)list.position();
      thumb.add(ms(t, Steady::now()));
    }
    b.escape();
  }
  void runEditor(CodeEditor& e) override { e.cancel(); }
  void runPasswordDialog(PasswordChange&) override {}
  void runRightsDialog(RightsEditor&) override {}
};

int run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::atol(argv[1]) : 50000;
  fs::path dir = fs::temp_directory_path() / ("kelvo-codetables-bench-" + std::to_string(::getpid()));
  fs::path site = dir / "site";
  fs::create_directories(dir);
  if (run("echo adm1 | " + std::string(KELVO_ADMIN) + " init " + site.string() + " --admin ADMIN > /dev/null 2>&1") != 0) {
    std::fprintf(stderr, "kelvo-admin init failed\n");
    return 1;
  }
  // N trucks in a shuffled order, with Thai names and drivers, as a spreadsheet exports them.
  std::vector<long> order(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  {
    std::ofstream csv(dir / "trucks.csv", std::ios::binary);
    csv << "CODE,NAME,DRIVER,WEIGHT,LDATE\r\n";
    for (long i : order)
      csv << truckCode(i) << ",รถสิบล้อ " << i << ",\"สมชาย, คนขับ\"," << 8000 + i % 9000 << ",2026-12-01\r\n";
  }
  auto t0 = Steady::now();
  int rc = run("echo adm1 | " + std::string(KELVO_ADMIN) + " import " + site.string() + " TruckDT " +
               (dir / "trucks.csv").string() + " --user ADMIN > /dev/null 2>&1");
  std::printf("kelvo-admin import of %ld trucks (whole process): %.0f ms%s\n", n, ms(t0, Steady::now()),
              rc == 0 ? "" : " (FAILED)");
  if (rc != 0) return 1;

  {
    Runtime rt(Platform{});
    installExpressions(rt);
    registerStorageFunctions(rt);
    Variables& v = rt.vars();
    v.setPublic("CDRV1", Value::text(site.string() + "/"));
    v.setPublic("CSOUND", Value::text("N"));
    v.setPublic("CTRUSTEE", Value::text(std::string(14, '\x02')));
    v.setPublic("CUSER", Value::text("BENCH "));
    v.setPublic("CTABLE", Value::text("Group"));
    v.setPublic("CTRKHIS", Value::text("0"));

    TimedWindows windows;
    Figures open;
    for (int i = 0; i < 5; ++i) {
      windows.started = Steady::now();
      browseCodeTable(rt, windows, popcode_mode::kManage, 4, "");
      open.add(windows.openMs);
    }
    std::printf("TruckDT: %u keys\n", windows.keys);
    open.print("browser opened (browseCodeTable to first screen)");
    windows.pageDown.print("page down");
    windows.thumb.print("thumb drag to a random place");

    Figures lookUp;
    std::mt19937 rng(3);
    v.setPublic("cSay04", Value::text(""));
    int accepted = 0;
    for (int i = 0; i < 2000; ++i) {
      std::string code = truckCode(static_cast<long>(rng() % static_cast<unsigned>(n)));
      auto t = Steady::now();
      accepted += browseCodeTable(rt, windows, popcode_mode::kLookUp, 4, code, {}, "cSay04");
      lookUp.add(ms(t, Steady::now()));
    }
    lookUp.print("look-up of an existing code");
    if (accepted != 2000) std::printf("  (only %d of 2000 accepted!)\n", accepted);
    workAreas(rt).closeAll();
  }
  fs::remove_all(dir);
  return 0;
}
