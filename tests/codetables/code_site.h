// A throw-away site with the seven code tables, workstations on it, and a scripted code
// table window: each browser or editor it is asked to show runs the next step the test
// queued, in place of the operator.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codetables/code_browser.h"
#include "codetables/code_editor.h"
#include "codetables/code_tables.h"
#include "core/cp874.h"
#include "core/text.h"
#include "devices/devices.h"
#include "devices/sound_output.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"
#include "tests/support/scripted_services.h"
#include "tests/support/temp_dir.h"

namespace kelvo::test {

class ScriptedCodeWindows final : public CodeTableWindows {
 public:
  void runBrowser(CodeBrowser& b) override {
    ++browsersShown;
    b.opened();
    if (browserSteps.empty()) {
      ADD_FAILURE() << "a browser opened that the test did not expect";
      b.escape();
      return;
    }
    auto step = std::move(browserSteps.front());
    browserSteps.pop_front();
    step(b);
    if (!b.closing()) b.escape();  // the close box
  }
  void runEditor(CodeEditor& e) override {
    ++editorsShown;
    if (editorSteps.empty()) {
      ADD_FAILURE() << "an editor opened that the test did not expect";
      e.cancel();
      return;
    }
    auto step = std::move(editorSteps.front());
    editorSteps.pop_front();
    step(e);
    if (!e.closing()) e.cancel();
  }
  void runPasswordDialog(PasswordChange&) override { ++passwordDialogs; }
  void runRightsDialog(RightsEditor&) override { ++rightsDialogs; }

  std::deque<std::function<void(CodeBrowser&)>> browserSteps;
  std::deque<std::function<void(CodeEditor&)>> editorSteps;
  int browsersShown = 0, editorsShown = 0, passwordDialogs = 0, rightsDialogs = 0;
};

// Named apart from the devices tests' recorder: both can end up in one test program.
class CodeSiteSound final : public SoundOutput {
 public:
  void play(const std::filesystem::path& file, bool) override { played.push_back(file.filename().string()); }
  void tone(int hertz, std::chrono::milliseconds) override { tones.push_back(hertz); }
  std::vector<std::string> played;
  std::vector<int> tones;
};

// One workstation of the site: its tables directory, rights and sounds.
struct CodeStation {
  explicit CodeStation(const TempDir& dir, const std::string& trustee = std::string(14, '\x02')) {
    installExpressions(ws.rt);
    registerStorageFunctions(ws.rt);
    ws.rt.component<Devices>().useSound(&sound);
    Variables& v = ws.rt.vars();
    v.setPublic("CDRV1", Value::text(dir.prefix()));
    v.setPublic("CSOUND", Value::text("Y"));
    v.setPublic("CTRUSTEE", Value::text(trustee));
    v.setPublic("CUSER", Value::text("ADMIN "));
    v.setPublic("CTABLE", Value::text("Group"));
    v.setPublic("CUNIT", Value::text("sqm"));
    v.setPublic("FPRCPIC", Value::text("999,999.99"));
    v.setPublic("CTRKHIS", Value::text("0"));
  }
  Runtime& rt() { return ws.rt; }
  WorkAreas& areas() { return workAreas(ws.rt); }
  // Opens code table n as a look-up caller does, then makes `other` current (when given).
  WorkArea& open(int n) {
    const std::string& alias = codeTable(n).alias;
    EXPECT_TRUE(OPEN(ws.rt, ws.rt.vars().text("CDRV1"), alias, "code", false, alias, alias, alias));
    return areas().current();
  }
  std::vector<std::string> messageTexts() const {
    std::vector<std::string> out;
    for (const ShownMessage& m : ws.messages.shown) out.push_back(toUtf8(m.text));
    return out;
  }
  TestWorkstation ws;
  CodeSiteSound sound;
  ScriptedCodeWindows windows;
};

// A site with the seven code tables (empty) and the "sounds" folder with sound 8.
struct CodeSite {
  CodeSite() {
    for (const char* t : {"Company", "Product", "Cartype", "TruckDT", "Subcon", "Replist", "Userlist"})
      createTable(maker.rt(), *findTable(t), dir.prefix());
    std::filesystem::create_directory(dir / "sounds");
    writeFile(dir / "sounds" / "TSound08.wav", "RIFF");
  }
  // Appends records {code, name} to table n; `deleted` marks them.
  void add(int n, const std::vector<std::pair<std::string, std::string>>& rows, bool deleted = false) {
    WorkArea& w = maker.open(n);
    for (const auto& [code, name] : rows) {
      ASSERT_TRUE(ADD_REC(maker.rt(), 0));
      w.setField("CODE", Value::text(code));
      w.setField("NAME", Value::text(name));
      if (deleted) w.setDeleted(true);
      w.commit();
      w.unlockAll();
    }
    maker.areas().closeAll();
  }
  TempDir dir;
  CodeStation maker{dir};
};

inline std::string trimmed(const Value& v) { return std::string(rtrimBlanks(v.asText())); }

}  // namespace kelvo::test
