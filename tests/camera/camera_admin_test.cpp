// The pictures of a site run by kelvo-admin, as processes: kelvo-admin weigh takes them
// from cameras on 127.0.0.1 while the indicator simulator gives the weights, kelvo-admin
// ticket prints one with IMAGE PHOTO(1), and backup, purge, restore and check carry them
// with their weighings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <fstream>
#include <regex>
#include <set>

#include "shell/profile_file.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "tests/camera/camera_server.h"
#include "tests/support/pdf_text.h"
#include "tests/support/process.h"
#include "tests/weighing/weighing_fixture.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

test::ProcessRun admin(const std::string& args, const std::string& input = "") {
  return test::runCommandLine(KELVO_ADMIN, args, input, false);
}

// The simulator holding `weight` on the line named `link`, for the life of this object.
struct Indicator : test::SimulatedIndicator {
  Indicator(const std::string& link, long weight) : SimulatedIndicator(KELVO_SCALE_SIM, link, weight) {}
};

// Every file under `dir`, by path relative to it.
std::set<std::string> filesUnder(const fs::path& dir) {
  std::set<std::string> s;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return s;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) s.insert(fs::relative(e.path(), dir).string());
  return s;
}

std::string fileText(const fs::path& p) {
  std::ifstream f(p);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The value a `show` printed for NAME.
std::string shown(const std::string& out, const std::string& name) {
  std::smatch m;
  std::string v;
  std::regex line("(^|\n)" + name + "=([^\n]*)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    v = (*it)[2];
  return v;
}

TEST(CameraAdmin, WeighTakesThePicturesTicketPrintsOneAndMaintenanceCarriesThem) {
  test::TempDir tmp;
  const fs::path picture = tmp / "truck.jpg";
  {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor(200, 80, 40));
    ASSERT_TRUE(img.save(QString::fromStdString(picture.string()), "JPG", 90));
  }
  test::CameraServer cameras(picture);
  const fs::path site = tmp / "site";
  test::ProcessRun init = admin("init " + site.string() + " --admin BOSS", "boss12\n");
  ASSERT_EQ(init.code, 0) << init.all();
  const std::string link = (tmp / "com1").string();
  {
    ProfileFile ini(site / "KELVO.INI");
    ASSERT_TRUE(ini.set("Ports", "COM1", link));
    ASSERT_TRUE(ini.set("Comm", "Timer", "30"));
    ASSERT_TRUE(ini.set("Camera", "Cam1", cameras.url("/snap.jpg")));
    ASSERT_TRUE(ini.set("Camera", "Cam2", cameras.url("/basic.jpg", "cam:s3cret")));
    ASSERT_TRUE(ini.set("Camera", "Cam3", cameras.url("/silent.jpg")));
    ASSERT_TRUE(ini.set("Camera", "Timeout", "1"));
  }
  {  // the code tables a weigh-out needs
    test::TempDir unused;
    test::WeighingStation s(unused);
    const std::pair<const char*, const char*> codes[] = {
        {"Cartype", "SAND"}, {"Company", "C01"}, {"Product", "P01"}, {"Subcon", "S01"}};
    for (auto [table, code] : codes) {
      const TableDef& d = *findTable(table);
      ASSERT_TRUE(OPEN(s.rt(), site.string() + "/", d.file, d.indexes[0].key, false, d.file, d.indexes[0].file));
      WorkArea& a = s.areas().current();
      ASSERT_TRUE(ADD_REC(s.rt(), 0));
      a.setField("CODE", Value::text(code));
      a.setField("NAME", Value::text(std::string("name of ") + code));
      a.commit();
      a.close();
    }
  }

  test::ProcessRun in, out;
  {
    Indicator scale(link, 14520);
    in = admin("weigh " + site.string() + " --user BOSS",
               "boss12\ntwo\nfield CSAY01 70-1234\nfield CSAY02 SAND\nweigh 1\nsave\nshow\nclose\n");
  }
  ASSERT_EQ(in.code, 0) << in.all();
  {
    Indicator scale(link, 5230);
    out = admin("weigh " + site.string() + " --user BOSS",
                "boss12\ntwo\nfield CSAY01 70-1234\nfield CSAY04 C01\nfield CSAY06 P01\nfield CSAY07 S01\n"
                "weigh 2\nsave\nshow\n");
  }
  ASSERT_EQ(out.code, 0) << out.all();
  const std::string t1 = shown(out.out, "CSAY19"), t2 = shown(out.out, "CSAY23");
  ASSERT_EQ(t1, "0000000001") << out.all();
  ASSERT_EQ(t2.size(), 10u) << out.all();

  // Cameras 1 and 2 gave their pictures on both sides; the silent camera 3 is in the log,
  // once per weight, and the log-in of camera 2 is not.
  std::set<std::string> names;
  for (const std::string& f : filesUnder(site / "photos")) names.insert(fs::path(f).filename().string());
  EXPECT_EQ(names, (std::set<std::string>{t1 + "-in-1.jpg", t1 + "-in-2.jpg", t1 + "-" + t2 + "-out-1.jpg",
                                          t1 + "-" + t2 + "-out-2.jpg"}));
  const std::string log = fileText(site / "Camera.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_NE(log.find("Cam3 " + cameras.url("/silent.jpg") + ": no answer within 1 s"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;

  // The completed weighing's ticket: its first picture drawn, the pictures' order, and a
  // blank PHOTO past the last one.
  {
    std::ofstream t(site / "ticket2.txt", std::ios::binary | std::ios::trunc);
    t << "SAYR1 00050 00100 'TICKET '+WDATA->TICKET1\r\n"
         "IMAGE 00100 00100 PHOTO(1)\r\n"
         "SAYR1 00300 00100 'FIRST '+SUBSTR(PHOTO(1),LEN(PHOTO(1))-7)\r\n"
         "SAYR1 00330 00100 'THIRD '+SUBSTR(PHOTO(3),LEN(PHOTO(3))-8)\r\n"
         "SAYR1 00360 00100 'NONE['+PHOTO(5)+']'\r\n";
  }
  const fs::path pdf = tmp / "ticket.pdf";
  test::ProcessRun ticket = admin("ticket " + site.string() + " 1 --user BOSS --pdf " + pdf.string(), "boss12\n");
  ASSERT_EQ(ticket.code, 0) << ticket.all();
  const std::string text = test::pdfLayoutText(pdf);
  EXPECT_NE(text.find("FIRST in-1.jpg"), std::string::npos) << text;
  EXPECT_NE(text.find("THIRD out-1.jpg"), std::string::npos) << text;
  EXPECT_NE(text.find("NONE[]"), std::string::npos) << text;
  test::ProcessRun images = test::runProcess({"/usr/bin/pdfimages", "-list", pdf.string()});
  ASSERT_EQ(images.code, 0) << images.all();
  std::regex image(R"(\n\s*1\s+\d+\s+image\s+64\s+48\s)");
  EXPECT_TRUE(std::regex_search(images.out, image)) << images.out;

  // Backup: the period's pictures beside the file. A picture put there by hand belongs to
  // no weighing, and check says so.
  const std::string today = [] {
    std::time_t now = std::time(nullptr);
    char b[16];
    std::strftime(b, sizeof b, "%Y-%m-%d", std::localtime(&now));
    return std::string(b);
  }();
  const fs::path backup = tmp / "site" / "backup" / "day.dbf";
  test::ProcessRun b = admin("backup " + site.string() + " --from " + today + " --to " + today + " --file " + backup.string());
  ASSERT_EQ(b.code, 0) << b.all();
  EXPECT_NE(b.out.find("pictures: 4"), std::string::npos) << b.all();
  const std::set<std::string> sitePictures = filesUnder(site / "photos");
  EXPECT_EQ(filesUnder(tmp / "site" / "backup" / "day.photos"), sitePictures);
  fs::create_directories(site / "photos" / "2025" / "01");
  fs::copy_file(picture, site / "photos" / "2025" / "01" / "0000000777-in-1.jpg");
  test::ProcessRun check = admin("check " + site.string());
  EXPECT_EQ(check.code, 0) << check.all();
  EXPECT_NE(check.out.find("photos/2025/01/0000000777-in-1.jpg"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find(t1 + "-in-1.jpg"), std::string::npos) << check.out;

  // Purge: the weighing goes, and its pictures with it, as a backup holds them.
  test::ProcessRun p = admin("purge " + site.string() + " --user BOSS --from " + today + " --to " + today + " --yes",
                             "boss12\n");
  ASSERT_EQ(p.code, 0) << p.all();
  EXPECT_NE(p.out.find("pictures removed: 4"), std::string::npos) << p.all();
  EXPECT_EQ(filesUnder(site / "photos"), (std::set<std::string>{"2025/01/0000000777-in-1.jpg"}));

  // Restore: the weighing and its pictures come back.
  test::ProcessRun r = admin("restore " + site.string() + " " + backup.string() + " --user BOSS", "boss12\n");
  ASSERT_EQ(r.code, 0) << r.all();
  EXPECT_NE(r.out.find("pictures: 4"), std::string::npos) << r.all();
  std::set<std::string> back = sitePictures;
  back.insert("2025/01/0000000777-in-1.jpg");
  EXPECT_EQ(filesUnder(site / "photos"), back);

  // Without the backup's pictures, a purge keeps them and check lists them.
  fs::remove_all(tmp / "site" / "backup" / "day.photos");
  p = admin("purge " + site.string() + " --user BOSS --from " + today + " --to " + today + " --yes", "boss12\n");
  ASSERT_EQ(p.code, 0) << p.all();
  EXPECT_NE(p.out.find("pictures removed: 0\npictures kept, no backup holds them: 4"), std::string::npos) << p.all();
  EXPECT_EQ(filesUnder(site / "photos"), back);
  check = admin("check " + site.string());
  EXPECT_NE(check.out.find(t1 + "-in-1.jpg"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("5 pictures belong to no weighing"), std::string::npos) << check.out;
}

// A camera password is a secret of the workstation: kelvo-admin config does not echo it and
// closes the file it writes it into to other accounts, and kelvo-admin workstation writes a
// file holding one for its account alone. Keys the program does not read are refused.
TEST(CameraAdmin, ACameraPasswordKeepsItsSettingsFilePrivate) {
  test::TempDir tmp;
  const fs::path site = tmp / "site";
  test::ProcessRun init = admin("init " + site.string() + " --admin BOSS", "boss12\n");
  ASSERT_EQ(init.code, 0) << init.all();
  const fs::path ini = site / "KELVO.INI";
  fs::permissions(ini, fs::perms(0644));
  auto mode = [](const fs::path& p) { return static_cast<int>(fs::status(p).permissions()) & 0777; };

  test::ProcessRun scale = admin("config " + site.string() + " Camera Cam1Scale 2");
  ASSERT_EQ(scale.code, 0) << scale.all();
  EXPECT_EQ(scale.out, "[Camera] Cam1Scale=2\n");
  EXPECT_EQ(mode(ini), 0644) << "no password yet";

  struct Case {
    const char* key;
    const char* value;
  };
  for (const Case& c : {Case{"Cam1", "http://cam:pw9x@10.0.0.5/snap.jpg"}, Case{"Cam2Password", "pw9x"}}) {
    fs::permissions(ini, fs::perms(0644));
    test::ProcessRun set = admin("config " + site.string() + " Camera " + c.key + " " + c.value);
    ASSERT_EQ(set.code, 0) << set.all();
    EXPECT_EQ(set.out.find("pw9x"), std::string::npos) << set.out;
    EXPECT_EQ(mode(ini), 0640) << c.key;
    EXPECT_EQ(admin("config " + site.string() + " Camera " + c.key).out, std::string(c.value) + "\n");
  }
  test::ProcessRun unknown = admin("config " + site.string() + " Camera Cam5 http://10.0.0.9/a.jpg");
  EXPECT_EQ(unknown.code, 2) << unknown.all();

  test::ProcessOptions o;
  o.env = {"XDG_CONFIG_HOME=" + (tmp / "config").string()};
  test::ProcessRun ws = test::runProcess({KELVO_ADMIN, "workstation", site.string()}, o);
  ASSERT_EQ(ws.code, 0) << ws.all();
  const fs::path own = tmp / "config" / "kelvo" / "kelvo.ini";
  EXPECT_EQ(mode(own), 0600);
  EXPECT_NE(fileText(own).find("Cam2Password=pw9x"), std::string::npos) << fileText(own);
}

}  // namespace
}  // namespace kelvo
