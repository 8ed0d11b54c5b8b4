// A workstation for the reports' tests: expressions, the table engine and the report
// functions installed, a table directory and a work directory in a private temporary
// directory, user TEST, and a canvas that records what a report draws.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/cp874.h"
#include "reports/report_canvas.h"
#include "reports/report_functions.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/work_areas.h"
#include "tickets/ticket_functions.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo::test {

// Records the drawing as lines of text: "page", "end", "T y x font align text", "L y1 x1 y2 x2 pen".
class RecordingCanvas final : public reports::ReportCanvas {
 public:
  reports::PageGeometry geo{6500, 4800, 600, 600};
  std::vector<std::string> ops;
  std::vector<reports::ReportFont> fonts;
  std::vector<int> pens;
  int pages = 0;

  reports::PageGeometry geometry() const override { return geo; }
  void setFonts(const std::vector<reports::ReportFont>& f) override { fonts = f; }
  void setPens(const std::vector<int>& p) override { pens = p; }
  void startPage() override {
    ++pages;
    ops.push_back("page");
  }
  void endPage() override { ops.push_back("end"); }
  void text(int y, int x, std::string_view t, int font, reports::TextAlign a) override {
    const char* al = a == reports::TextAlign::Left ? "L" : a == reports::TextAlign::Right ? "R" : "C";
    std::ostringstream s;
    s << "T " << y << " " << x << " " << font << " " << al << " " << t;
    ops.push_back(s.str());
  }
  void line(int y1, int x1, int y2, int x2, int pen) override {
    std::ostringstream s;
    s << "L " << y1 << " " << x1 << " " << y2 << " " << x2 << " " << pen;
    ops.push_back(s.str());
  }
  // The texts drawn, in order (without positions).
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const std::string& o : ops)
      if (o.rfind("T ", 0) == 0) {
        std::size_t at = 0;
        for (int i = 0; i < 5; ++i) at = o.find(' ', at) + 1;
        out.push_back(o.substr(at));
      }
    return out;
  }
};

class ReportTest : public ::testing::Test {
 protected:
  ReportTest() {
    installExpressions(rt());
    registerStorageFunctions(rt());
    tickets::registerTicketFunctions(rt());
    reports::registerReportFunctions(rt());
    std::filesystem::create_directories(dir / "work");
    rt().vars().setPublic("CDRV1", Value::text(dir.prefix()));
    rt().vars().setPublic("CDRV2", Value::text(dir.prefix()));
    rt().vars().setPublic("CDRV4", Value::text(dir.prefix() + "work/"));
    rt().vars().setPublic("CUSER", Value::text("TEST  "));
    rt().vars().setPublic("CPAGEL", Value::text("60"));
    rt().vars().setPublic("CPLENGHT", Value::text("5"));
  }
  ~ReportTest() override { workAreas(rt()).closeAll(); }

  Runtime& rt() { return ws.rt; }
  void writeDefinition(const std::string& name, const std::string& utf8) { writeFile(dir / name, tis(utf8)); }

  TestWorkstation ws;
  TempDir dir;
  RecordingCanvas canvas;
};

}  // namespace kelvo::test
