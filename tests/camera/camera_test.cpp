// Camera snapshots against real cameras on 127.0.0.1 (camera_server.py): the settings and
// the pictures' names, each answer a camera can give, and the weighing window taking the
// pictures of a weighing typed from the keyboard and showing them.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "camera/camera_settings.h"
#include "camera/cameras.h"
#include "camera/photo_files.h"
#include "camera/site_photos.h"
#include "devices/devices.h"
#include "devices/pseudo_terminal.h"
#include "tests/camera/camera_server.h"
#include "tests/support/recording_devices.h"
#include "tests/support/temp_dir.h"
#include "tests/weighing/window_site.h"
#include "tickets/ticket_functions.h"
#include "tools/scale_sim/frame_layout.h"
#include "ui/qt_snapshot_client.h"
#include "ui/weighing_window_view.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using camera::PhotoSide;

// The picture the test cameras serve: 64 x 48, made here so that its size is known.
const fs::path& servedPicture() {
  static test::TempDir dir;
  static fs::path p = [] {
    fs::path f = dir / "truck.jpg";
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor(40, 120, 160));
    EXPECT_TRUE(img.save(QString::fromStdString(f.string()), "JPG", 90));
    return f;
  }();
  return p;
}
test::CameraServer& cameras() {
  static test::CameraServer server(servedPicture());
  return server;
}

std::string logText(const fs::path& p) {
  std::ifstream f(p);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(CameraSettings, ReadFromTheWorkstationsCameraSection) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> keys;
    std::vector<camera::CameraSetting> expected;
    long timeoutMs;
  };
  const Case cases[] = {
      {"log-in in the URL, percent-escaped",
       {{"Cam1", "http://cam:p%40ss@10.0.0.5:8080/snap.jpg"}},
       {{1, "http://10.0.0.5:8080/snap.jpg", "cam", "p@ss", 1}},
       3000},
      {"log-in in keys beside it, another scale, a gap in the numbers",
       {{"Cam3", " https://10.0.0.6/cgi-bin/snapshot.cgi?chn=1 "}, {"Cam3User", "admin"}, {"Cam3Password", "x:y@z"},
        {"Cam3Scale", "2"}, {"Timeout", "1.5"}},
       {{3, "https://10.0.0.6/cgi-bin/snapshot.cgi?chn=1", "admin", "x:y@z", 2}},
       1500},
      {"a key beside the URL wins over the URL's user part",
       {{"Cam2", "http://old:old@cam/s.jpg"}, {"Cam2User", "new"}, {"Cam2Password", "secret"}},
       {{2, "http://cam/s.jpg", "new", "secret", 1}},
       3000},
      {"an empty URL is no camera; a nonsense time-out keeps the default",
       {{"Cam1", ""}, {"Cam4", "http://cam4/a.jpg"}, {"Timeout", "soon"}},
       {{4, "http://cam4/a.jpg", "", "", 1}},
       3000},
      {"a time-out of nothing keeps the default", {{"Timeout", "0"}}, {}, 3000},
  };
  for (const Case& c : cases) {
    camera::CameraSettings s = camera::readCameraSettings(
        [&](std::string_view section, std::string_view key) -> std::optional<std::string> {
          EXPECT_EQ(section, "Camera");
          auto it = c.keys.find(std::string(key));
          if (it == c.keys.end()) return std::nullopt;
          return it->second;
        });
    ASSERT_EQ(s.cameras.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < s.cameras.size(); ++i) {
      EXPECT_EQ(s.cameras[i].number, c.expected[i].number) << c.what;
      EXPECT_EQ(s.cameras[i].url, c.expected[i].url) << c.what;
      EXPECT_EQ(s.cameras[i].user, c.expected[i].user) << c.what;
      EXPECT_EQ(s.cameras[i].password, c.expected[i].password) << c.what;
      EXPECT_EQ(s.cameras[i].scale, c.expected[i].scale) << c.what;
    }
    EXPECT_EQ(s.timeout.count(), c.timeoutMs) << c.what;
  }
  EXPECT_EQ(camera::urlForLog("http://cam:p%40ss@10.0.0.5:8080/a@b.jpg"), "http://10.0.0.5:8080/a@b.jpg");
}

TEST(PhotoFiles, NamesSayTicketsSideAndCameraAndReadBack) {
  const Date in = *Date::fromYmd(2026, 12, 31), out = *Date::fromYmd(2027, 1, 1);
  const camera::WeighingKey k{"0000000012", in, "0000000034", out};
  const fs::path root = "/site/photos";
  EXPECT_EQ(camera::photoPath(root, k, PhotoSide::In, 1), "/site/photos/2026/12/0000000012-in-1.jpg");
  EXPECT_EQ(camera::photoPath(root, k, PhotoSide::Out, 4), "/site/photos/2027/01/0000000012-0000000034-out-4.jpg");
  // A pending weighing has no out-pictures; a record whose number is not digits names none.
  EXPECT_TRUE(camera::photoPath(root, {"0000000012", in, "", Date()}, PhotoSide::Out, 1).empty());
  EXPECT_TRUE(camera::photoPath(root, {"../../etc", in, "", Date()}, PhotoSide::In, 1).empty());

  for (auto [side, cam] : {std::pair{PhotoSide::In, 2}, std::pair{PhotoSide::Out, 3}}) {
    std::optional<camera::PhotoName> p = camera::parsePhotoName(camera::photoName(k, side, cam));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ticket1, k.ticket1);
    EXPECT_EQ(p->ticket2, side == PhotoSide::Out ? k.ticket2 : "");
    EXPECT_EQ(p->side, side);
    EXPECT_EQ(p->camera, cam);
  }
  for (const char* notOurs : {"0000000012-in-5.jpg", "0000000012-in-1.png", "x12-in-1.jpg",
                              "0000000012-in-1.jpg.tmp77", "0000000012-0000000034-in-1.jpg", "12-out-1.jpg", "a.jpg"})
    EXPECT_FALSE(camera::parsePhotoName(notOurs)) << notOurs;
}

// Every answer a camera can give, asked at once through the real client: a picture is
// stored under the weighing's name, anything else is a line in Camera.log naming the
// camera and why, and no password reaches the log.
TEST(Cameras, EachAnswerIsStoredOrLoggedWithItsReason) {
  test::TempDir dir;
  test::TestWorkstation ws;
  ui::QtSnapshotClient client;
  camera::Cameras& cams = ws.rt.component<camera::Cameras>();
  cams.useClient(&client);
  test::CameraServer& server = cameras();
  auto settings = [](std::vector<camera::CameraSetting> list) {
    camera::CameraSettings s;
    s.cameras = std::move(list);
    s.timeout = std::chrono::milliseconds(1000);
    return s;
  };
  auto cam = [&](int n, const std::string& path, const std::string& user = "", const std::string& password = "") {
    return camera::CameraSetting{n, server.url(path), user, password, 1};
  };
  // A weigh-in on scale 1 (with a camera of scale 2 that must not be asked) and its weigh-out.
  cams.weightTaken(settings({cam(1, "/snap.jpg"), cam(2, "/basic.jpg", "cam", "s3cret"), cam(3, "/silent.jpg"),
                             cam(4, "/refuse.jpg", "cam", "wrongpass")}),
                   1, PhotoSide::In);
  cams.weightTaken(settings({cam(1, "/basic.jpg"), cam(2, "/page.html"),
                             {3, "http://127.0.0.1:1/snap.jpg", "", "", 1}, {4, server.url("/snap.jpg"), "", "", 2}}),
                   1, PhotoSide::Out);
  const camera::WeighingKey key{"0000000007", *Date::fromYmd(2026, 12, 16), "0000000003", *Date::fromYmd(2026, 12, 17)};
  const fs::path root = dir / "photos", log = dir / "Camera.log";
  std::vector<fs::path> written = cams.store(root, key, log);

  const std::string picture = test::readFile(servedPicture());
  const fs::path inPic1 = root / "2026/12/0000000007-in-1.jpg", inPic2 = root / "2026/12/0000000007-in-2.jpg";
  EXPECT_EQ(written, (std::vector<fs::path>{inPic1, inPic2}));
  EXPECT_EQ(test::readFile(inPic1), picture);
  EXPECT_EQ(test::readFile(inPic2), picture);
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.push_back(e.path().filename().string());
  EXPECT_EQ(files.size(), 2u) << "no temporary file is left behind";

  const std::string text = logText(log);
  const std::string port = std::to_string(server.port());
  const std::pair<std::string, std::string> lines[] = {
      {"Cam3 http://127.0.0.1:" + port + "/silent.jpg: ", "no answer within 1 s"},
      {"Cam4 http://127.0.0.1:" + port + "/refuse.jpg: ", "log-in refused"},
      {"Cam1 http://127.0.0.1:" + port + "/basic.jpg: ", "asks for a log-in and none is set"},
      {"Cam2 http://127.0.0.1:" + port + "/page.html: ", "not a JPEG"},
      {"Cam3 http://127.0.0.1:1/snap.jpg: ", "refused"},
  };
  for (const auto& [head, reason] : lines) {
    std::size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos) << head << "\n" << text;
    std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(line.find(reason), std::string::npos) << line;
  }
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_EQ(text.find("wrongpass"), std::string::npos);
  EXPECT_FALSE(cams.waiting());
}

// A camera that asks for a digest log-in gets one from its settings; a wrong password is
// refused and logged.
TEST(Cameras, DigestLogIn) {
  test::TempDir dir;
  test::TestWorkstation ws;
  ui::QtSnapshotClient client;
  camera::Cameras& cams = ws.rt.component<camera::Cameras>();
  cams.useClient(&client);
  for (auto [side, password] : {std::pair{PhotoSide::In, "s3cret"}, std::pair{PhotoSide::Out, "guess"}}) {
    camera::CameraSettings s;
    s.cameras = {{1, cameras().url("/digest.jpg"), "cam", password, 1}};
    cams.weightTaken(s, 1, side);
  }
  const camera::WeighingKey key{"0000000002", *Date::fromYmd(2026, 12, 16), "0000000002", *Date::fromYmd(2026, 12, 16)};
  std::vector<fs::path> written = cams.store(dir / "photos", key, dir / "Camera.log");
  EXPECT_EQ(written, std::vector<fs::path>{dir / "photos/2026/12/0000000002-in-1.jpg"});
  const std::string log = logText(dir / "Camera.log");
  EXPECT_NE(log.find("Cam1 " + cameras().url("/digest.jpg") + ": log-in refused"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// An entry given up keeps no picture: the request dies with it.
TEST(Cameras, ACancelledEntryStoresNothing) {
  test::TempDir dir;
  test::TestWorkstation ws;
  ui::QtSnapshotClient client;
  camera::Cameras& cams = ws.rt.component<camera::Cameras>();
  cams.useClient(&client);
  camera::CameraSettings s;
  s.cameras = {{1, cameras().url("/snap.jpg"), "", "", 1}};
  cams.weightTaken(s, 1, PhotoSide::In);
  EXPECT_TRUE(cams.waiting());
  cams.discard();
  EXPECT_TRUE(cams.store(dir / "photos", {"0000000001", *Date::fromYmd(2026, 12, 16), "", Date()}, dir / "Camera.log")
                  .empty());
  EXPECT_FALSE(fs::exists(dir / "photos"));
}

// ---------------------------------------------------------------- the weighing window

// A weighing site whose indicator sends `weight` on COM1 and whose cameras 1 and 2 watch
// scale 1 (camera 2 with a log-in) and camera 3 watches scale 2.
struct Station {
  test::WindowSite site;
  PseudoTerminal com1;
  test::RecordingSound sound;
  sim::FrameLayout layout;
  long weight = 14520;
  QTimer indicator;
  ui::QtSnapshotClient client;

  Station()
      : site("[Camera]\r\nCam1=" + cameras().url("/snap.jpg") + "\r\nCam2=" + cameras().url("/basic.jpg") +
                 "\r\nCam2User=cam\r\nCam2Password=s3cret\r\nCam3=" + cameras().url("/snap.jpg") +
                 "\r\nCam3Scale=2\r\nTimeout=2\r\n",
             /*systemClock=*/true) {
    PortMap map;
    map.setDevice(1, com1.slavePath());
    site.rt().component<Devices>().setPortMap(map);
    site.rt().component<Devices>().useSound(&sound);
    site.rt().component<camera::Cameras>().useClient(&client);
    site.rt().vars().setPublic("NINTERV", Value::number(40));
    QObject::connect(&indicator, &QTimer::timeout, [this] { com1.send(layout.frame(weight)); });
    indicator.start(15);
  }

  void session(const std::function<void(ui::WeighingWindowView&)>& operatorActs) {
    ui::WeighingWindowView view(site.rt());
    bool ran = false;
    QTimer::singleShot(0, &view, [&] {
      view.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
      operatorActs(view);
      ran = true;
      if (view.isVisible()) view.done(0);
    });
    QTimer watchdog;  // a window that never closes must not hang the suite
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      if (QWidget* m = QApplication::activeModalWidget(); m && m != &view) static_cast<QDialog*>(m)->done(0);
      view.done(0);
    });
    watchdog.start(30000);
    weighing::runWeighingWindow(site.rt(), view);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(watchdog.isActive()) << "the window did not close";
  }
};

QWidget* focused(QWidget& view) {
  QWidget* modal = QApplication::activeModalWidget();
  if (!view.isActiveWindow() && (!modal || modal == &view)) {
    view.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
  }
  QWidget* w = view.focusWidget();
  return w ? w : &view;
}

// A truck weighed in and out from the keyboard: each W takes the pictures of the cameras of
// scale 1, the saved weighing shows them as thumbnails, and a click enlarges one.
TEST(CameraWindow, AWeighingTypedAtTheWindowTakesAndShowsItsPictures) {
  Station st;
  auto key = [](ui::WeighingWindowView& v, int k) { QTest::keyClick(focused(v), static_cast<Qt::Key>(k)); };
  auto type = [](ui::WeighingWindowView& v, const char* s) { QTest::keyClicks(focused(v), QString::fromUtf8(s)); };
  auto thumbnails = [](ui::WeighingWindowView& v) {
    std::vector<QToolButton*> t;
    for (int i = 1; auto* b = v.findChild<QToolButton*>(QString("photo%1").arg(i)); ++i) t.push_back(b);
    return t;
  };

  st.session([&](ui::WeighingWindowView& v) {
    key(v, Qt::Key_F5);
    for (const char* text : {"70-1234", "SAND", "C01", "P01", "S01"}) {
      type(v, text);
      key(v, Qt::Key_Tab);
    }
    key(v, Qt::Key_F7);   // W: the weight, and the cameras asked
    key(v, Qt::Key_F10);  // save: the pictures stored under the new ticket number
    EXPECT_FALSE(v.buttonWidget(weighing::Button::Save)->isEnabled());
    EXPECT_EQ(thumbnails(v).size(), 2u);
  });
  st.weight = 5230;
  st.session([&](ui::WeighingWindowView& v) {
    key(v, Qt::Key_F5);
    type(v, "70-1234");
    key(v, Qt::Key_Tab);
    ASSERT_EQ(st.site.rt().vars().number("NSTEP"), 2);
    key(v, Qt::Key_F7);
    key(v, Qt::Key_F10);
    std::vector<QToolButton*> t = thumbnails(v);
    ASSERT_EQ(t.size(), 4u) << "two in-pictures, then two out-pictures";
    EXPECT_FALSE(t[0]->icon().isNull());

    // A click on the first thumbnail shows the picture at its own size.
    QSize shown;
    QTimer::singleShot(0, [&] {
      QWidget* m = QApplication::activeModalWidget();
      ASSERT_TRUE(m);
      EXPECT_EQ(m->objectName(), "photoView");
      if (auto* l = m->findChild<QLabel*>("photo")) shown = l->pixmap().size();
      static_cast<QDialog*>(m)->accept();
    });
    QTest::mouseClick(t[0], Qt::LeftButton);
    EXPECT_EQ(shown, QSize(64, 48));
  });

  test::WindowSite& s = st.site;
  ASSERT_EQ(s.records("WData"), 1u);
  ASSERT_EQ(s.wtext(1, "STAT"), "2") << s.out.str();
  const std::string t1 = s.wtext(1, "TICKET1"), t2 = s.wtext(1, "TICKET2");
  const camera::WeighingKey k{t1, s.wdata(1, "DAYIN").asDate(), t2, s.wdata(1, "DAYOUT").asDate()};
  const fs::path root = s.dir / "photos";
  std::vector<fs::path> expected;
  for (PhotoSide side : {PhotoSide::In, PhotoSide::Out})
    for (int c : {1, 2}) expected.push_back(camera::photoPath(root, k, side, c));
  EXPECT_EQ(camera::photosOfWeighing(root, k), expected);
  EXPECT_FALSE(fs::exists(camera::photoPath(root, k, PhotoSide::In, 3))) << "camera 3 watches scale 2";
  EXPECT_FALSE(fs::exists(s.dir / "Camera.log")) << logText(s.dir / "Camera.log");
}

// A single weighing takes both sides' pictures, each from the cameras of the scale its weight
// came from; PHOTO(n) then names them in-side first; a cancelled entry keeps none.
TEST(CameraWindow, ASingleWeighingTakesBothSidesAndPhotoNamesThem) {
  test::WindowSite site("[Misc]\r\nMethod=3\r\nProcess=123\r\n[Camera]\r\nCam1=" + cameras().url("/snap.jpg") +
                        "\r\nCam2=" + cameras().url("/snap.jpg") + "\r\nCam2Scale=2\r\n");
  site.add("TruckDT", {{"CODE", "70-1234"}, {"NAME", "70-1234"}, {"WEIGHT", "5230"}});
  tickets::registerTicketFunctions(site.rt());
  ui::QtSnapshotClient client;
  site.rt().component<camera::Cameras>().useClient(&client);
  weighing::WeighingWindow win(site.rt(), site.session);
  ASSERT_TRUE(win.open());
  auto entry = [&](bool weighIn) {
    for (const char* l : {"single", "field CSAY01 70-1234", "field CSAY02 SAND", "field CSAY04 C01",
                          "field CSAY06 P01", "field CSAY07 S01"})
      ASSERT_TRUE(site.session.act(win, l)) << l;
    ASSERT_EQ(win.step(), 4);
    if (weighIn) win.captured(1, 14520, 1);
    else ASSERT_TRUE(site.session.act(win, "tare 1"));  // the stored weight: no picture
    win.captured(2, 5230, 2);
  };
  const fs::path month = site.dir / "photos" / "2026" / "12";
  entry(true);
  ASSERT_TRUE(site.session.act(win, "save"));
  ASSERT_EQ(site.rt().eval("WDATA->STAT").asText(), "2");
  EXPECT_EQ(site.rt().eval("PHOTO(1)").asText(), (month / "0000000001-in-1.jpg").string());
  EXPECT_EQ(site.rt().eval("PHOTO(2)").asText(), (month / "0000000001-0000000001-out-2.jpg").string());
  EXPECT_EQ(site.rt().eval("PHOTO(3)").asText(), "");
  EXPECT_EQ(site.rt().eval("PHOTO(0)").asText(), "");
  EXPECT_EQ(win.photos().size(), 2u);

  // Given up after both weights: what the cameras were asked goes with the entry, so the
  // next weighing, whose first weight is the stored one, has its out-picture only.
  entry(true);
  ASSERT_TRUE(site.session.act(win, "cancel"));
  entry(false);
  ASSERT_TRUE(site.session.act(win, "save"));
  ASSERT_EQ(site.rt().eval("WDATA->TICKET1").asText(), "0000000002");
  EXPECT_EQ(site.rt().eval("PHOTO(1)").asText(), (month / "0000000002-0000000002-out-2.jpg").string());
  EXPECT_EQ(site.rt().eval("PHOTO(2)").asText(), "");
  EXPECT_FALSE(fs::exists(month / "0000000002-in-1.jpg"));
}

}  // namespace
}  // namespace kelvo
