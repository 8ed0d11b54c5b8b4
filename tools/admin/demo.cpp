// kelvo-admin demo DIR: a complete demo site to try the program on: Thai master data
// (customers, products with prices, weighing types with counters, trucks with empty
// weights, the fourth code table under its own caption), a few hundred weighings over the
// last months (pending and completed, some marked deleted), the pictures of the main
// window, the buttons and the exit dialog, and a demo administrator whose code and new
// random password are printed once.
#include <sodium.h>

#include <cstdio>
#include <functional>
#include <random>

#include "core/cp874.h"
#include "core/text.h"
#include "shell/configuration.h"
#include "shell/trustee.h"
#include "shell/users.h"
#include "storage/table_access.h"
#include "storage/work_areas.h"
#include "tools/admin/commands.h"
#include "tools/admin/demo_pictures.h"
#include "tools/admin/options.h"
#include "tools/admin/site_create.h"
#include "tools/admin/site_dirs.h"
#include "tools/admin/standard_set.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kDemo;

namespace {

namespace fs = std::filesystem;

struct Customer {
  const char *code, *name, *addr, *place;
};
const Customer kCustomers[] = {
    {"C001", "บริษัท ศิลาทอง จำกัด", "12 ถนนเพชรเกษม อำเภอเมือง ราชบุรี", "โครงการหมู่บ้านสวนทอง"},
    {"C002", "ห้างหุ้นส่วนจำกัด ทรายงาม", "88/1 หมู่ 4 ตำบลหนองโพ", "ท่าทรายหนองโพ"},
    {"C003", "บริษัท ก่อสร้างเจริญ จำกัด", "45 ถนนศรีสุริยวงศ์", "สะพานข้ามคลองบางป่า"},
    {"C004", "องค์การบริหารส่วนตำบลหนองบัว", "ที่ทำการ อบต. หนองบัว", "ถนนเข้าหมู่บ้าน หมู่ 7"},
    {"C005", "บริษัท คอนกรีตไทย จำกัด", "9 นิคมอุตสาหกรรมราชบุรี", "โรงงานคอนกรีตผสมเสร็จ"},
    {"C006", "ร้านวัสดุก่อสร้าง สมชาย", "101 ตลาดโพธาราม", "หน้าร้าน"},
};

struct Product {
  const char *code, *name;
  double rate, priceK, priceT, priceQ, priceC;
};
const Product kProducts[] = {
    {"P01", "หินคลุก", 1600, 0.35, 350, 560, 4500},   {"P02", "ทรายหยาบ", 1500, 0.30, 300, 450, 4000},
    {"P03", "หินเกล็ด", 1550, 0.42, 420, 650, 5200}, {"P04", "ดินถม", 1800, 0.12, 120, 216, 1800},
    {"P05", "หิน 3/4", 1500, 0.45, 450, 675, 5600},
};

struct Type {
  const char *code, *name, *factor;
};
const Type kTypes[] = {{"S", "ชั่งขาย", "2"}, {"B", "ชั่งซื้อ", "1"}, {"T", "ชั่งฝากผ่าน", "0"}};

const char* const kProvinces[] = {"ราชบุรี", "กาญจนบุรี", "นครปฐม", "เพชรบุรี", "สมุทรสาคร"};
const char* const kDrivers[] = {"นายสมศักดิ์ ใจดี", "นายวิชัย แสงทอง", "นายประเสริฐ มั่นคง", "นายสุชาติ ทองดี",
                                "นายบุญมี ศรีสุข"};

struct Project {
  const char *code, *name;
};
const Project kProjects[] = {{"J01", "ถนนสายหนองบัว-โพธาราม"}, {"J02", "อาคารเรียน 4 ชั้น"},
                             {"J03", "สะพานคลองบางป่า"},       {"J04", "ขายหน้าลาน"}};

std::string ticket(long n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%010ld", n);
  return buf;
}

std::string hms(int seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

// Opens a table of the site for filling, with its indexes kept up to date.
WorkArea& openForFill(Runtime& rt, const std::string& dir, const TableDef& def) {
  const IndexDef& first = def.indexes.front();
  if (!OPEN(rt, dir, def.file, first.key, true, def.file, first.file))
    throw std::runtime_error(textf(tr("cannot open %s"), def.file.c_str()));
  WorkArea& a = workAreas(rt).current();
  for (std::size_t i = 1; i < def.indexes.size(); ++i) {
    a.buildIndex(rt.paths().resolve(dir + def.indexes[i].file + ".NTX"), def.indexes[i].key);
    a.attachIndex(rt.paths().resolve(dir + def.indexes[i].file + ".NTX"));
  }
  return a;
}

void add(Runtime& rt, WorkArea& a, std::initializer_list<std::pair<const char*, Value>> fields) {
  if (!ADD_REC(rt, 0)) throw std::runtime_error(tr("cannot append"));
  for (const auto& [name, v] : fields) a.setField(name, v);
}

Value t(const char* utf8) { return Value::text(tis(utf8)); }
Value n(double v) { return Value::number(v); }

// The demo weighs out of the box: its COM1 is the line run-demo.sh starts the indicator
// simulator on (a pseudo-terminal linked as "scale-com1" in the site directory).
void pointScaleAtSimulator(const ProfileFile& ini) {
  ini.set("Ports", "COM1", "scale-com1");  // in the site's folder, wherever it is moved
}

// The demo site being filled, and what one kind of content leaves for the next (the trucks
// for the weighings, the counters for the weighing types).
struct DemoSite {
  explicit DemoSite(const fs::path& d) : dir(d), station(d) {}
  fs::path dir;
  AdminStation station;
  Runtime& rt = station.rt;
  std::string prefix = kSitePrefix;
  std::mt19937 rnd{20261216};
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd); }

  struct Truck {
    std::string code;
    int weight;
  };
  std::vector<Truck> trucks;
  long ticketsIn = 1, ticketsOut = 1;
  std::vector<long> typeIn = std::vector<long>(3, 1), typeOut = std::vector<long>(3, 1);
  int weighings = 0;
  std::vector<std::string> summary;  // printed under "demo site ready"
};

void demoCompany(DemoSite& d) {
  ProfileFile ini(siteConfigFile(d.dir));
  const ProfileFile::Setting values[] = {
      {"Main", "Name", tis("บริษัท ศิลาเหนือ ตัวอย่าง จำกัด")},
      {"Main", "Address1", tis("99 หมู่ 3 ถนนเพชรเกษม")},
      {"Main", "Address2", tis("อำเภอโพธาราม จังหวัดราชบุรี 70120")},
      {"Main", "Address3", tis("โทร. 032-000-000")},
      {"Assign", "Table", tis("โครงการ")},
      {"Assign", "Unit", tis("คิว")},
  };
  if (!ini.setAll(values)) throw std::runtime_error(textf(tr("cannot write %s"), ini.path().c_str()));
  pointScaleAtSimulator(ini);
}

void demoCustomers(DemoSite& d) {
  WorkArea& company = openForFill(d.rt, d.prefix, *findTable("Company"));
  for (const Customer& c : kCustomers)
    add(d.rt, company, {{"CODE", Value::text(c.code)}, {"NAME", t(c.name)}, {"ADDR1", t(c.addr)}, {"PLACE1", t(c.place)}});
  company.commit();
  workAreas(d.rt).closeAll();
  d.summary.push_back(textf(tr("%zu customers"), std::size(kCustomers)));
}

void demoProducts(DemoSite& d) {
  WorkArea& product = openForFill(d.rt, d.prefix, *findTable("Product"));
  for (const Product& p : kProducts)
    add(d.rt, product,
        {{"CODE", Value::text(p.code)}, {"NAME", t(p.name)}, {"RATE", n(p.rate)}, {"PRICE_K", n(p.priceK)},
         {"PRICE_T", n(p.priceT)}, {"PRICE_Q", n(p.priceQ)}, {"PRICE_C", n(p.priceC)}});
  product.commit();
  workAreas(d.rt).closeAll();
  d.summary.push_back(textf(tr("%zu products"), std::size(kProducts)));
}

void demoProjects(DemoSite& d) {
  WorkArea& subcon = openForFill(d.rt, d.prefix, *findTable("Subcon"));
  for (const Project& p : kProjects) add(d.rt, subcon, {{"CODE", Value::text(p.code)}, {"NAME", t(p.name)}});
  subcon.commit();
  workAreas(d.rt).closeAll();
}

void demoTrucks(DemoSite& d) {
  WorkArea& truckdt = openForFill(d.rt, d.prefix, *findTable("TruckDT"));
  for (int i = 0; i < 15; ++i) {
    std::string code = std::to_string(d.pick(60, 89)) + "-" + std::to_string(d.pick(1000, 9999)) + " " +
                       tis(kProvinces[static_cast<std::size_t>(i) % 5]);
    int weight = d.pick(80, 150) * 100;
    d.trucks.push_back({code, weight});
    add(d.rt, truckdt,
        {{"CODE", Value::text(code)}, {"NAME", t("รถสิบล้อดั๊มพ์")}, {"DRIVER", t(kDrivers[static_cast<std::size_t>(i) % 5])},
         {"WEIGHT", n(weight)}});
  }
  truckdt.commit();
  workAreas(d.rt).closeAll();
  d.summary.push_back(textf(tr("%zu trucks"), d.trucks.size()));
}

void demoWeighings(DemoSite& d) {
  // Weighings over the last four months, oldest first; the last few trucks still on site.
  Date today = d.rt.clock().today();
  const int nowSeconds = static_cast<int>(d.rt.clock().secondsSinceMidnight());
  long& in = d.ticketsIn;
  long& out = d.ticketsOut;
  auto& trucks = d.trucks;
  auto pick = [&](int lo, int hi) { return d.pick(lo, hi); };
  WorkArea& wdata = openForFill(d.rt, d.prefix, *findTable("WData"));
  const int total = 320;
  for (int i = 0; i < total; ++i) {
    const DemoSite::Truck& truck = trucks[static_cast<std::size_t>(pick(0, static_cast<int>(trucks.size()) - 1))];
    bool pending = i >= total - 6;
    const DemoSite::Truck& t2 = pending ? trucks[static_cast<std::size_t>(total - 1 - i)] : truck;
    std::size_t ty = static_cast<std::size_t>(pick(0, 9) < 7 ? 0 : pick(1, 2));
    const Product& p = kProducts[static_cast<std::size_t>(pick(0, 4))];
    Date day = today.plusDays(-(total - 1 - i) * 120 / total);
    int tin = 7 * 3600 + pick(0, 9 * 3600);
    // Today's weighings happened before now: at the latest twenty minutes ago, and just
    // after midnight they are yesterday's.
    if (day == today) {
      const int latest = nowSeconds - 20 * 60;
      if (latest < 0) day = day.plusDays(-1);
      else if (tin > latest) tin = latest - pick(0, std::min(latest, 3 * 3600));
    }
    int tout = std::min(tin + pick(900, 3600), 23 * 3600 + 59 * 60);
    if (day == today) tout = std::min(tout, nowSeconds);
    int load = pick(80, 220) * 100;
    bool selling = kTypes[ty].factor[0] != '1';
    int w1 = selling ? t2.weight : t2.weight + load, w2 = selling ? t2.weight + load : t2.weight;
    double price = kTypes[ty].factor[0] == '0' ? 0 : kTypes[ty].factor[0] == '1' ? p.priceK : p.priceT;
    double rate = kTypes[ty].factor[0] == '2' ? 1000 : 1;
    add(d.rt, wdata,
        {{"STAT", Value::text(pending ? "1" : "2")},
         {"TRUCK", Value::text(t2.code)},
         {"CARTYPE", Value::text(kTypes[ty].code)},
         {"COMPANY", Value::text(kCustomers[static_cast<std::size_t>(pick(0, 5))].code)},
         {"PRODUCT", Value::text(p.code)},
         {"SUBCON", Value::text(kProjects[static_cast<std::size_t>(pick(0, 3))].code)},
         {"FACTOR", Value::text(kTypes[ty].factor)},
         {"VATCASE", Value::text("Y")},
         {"PRICE", Value::number(price, 12, 4)},
         {"RATE", Value::number(rate, 10, 3)},
         {"VAT_R", Value::number(7, 10, 2)},
         {"TICKET1", Value::text(ticket(in++))},
         {"DAYIN", Value::date(day)},
         {"TMIN", Value::text(hms(tin))},
         {"W1", n(w1)},
         {"STAFF", Value::text("ADMIN")},
         {"PRINT1", n(1)},
         {"SCALEIN", n(1)}});
    ++d.typeIn[ty];
    if (!pending) {
      wdata.setField("TICKET2", Value::text(ticket(out++)));
      wdata.setField("DAYOUT", Value::date(day));
      wdata.setField("TMOUT", Value::text(hms(tout)));
      wdata.setField("W2", n(w2));
      wdata.setField("PRINT2", n(1));
      wdata.setField("SCALEOUT", n(1));
      ++d.typeOut[ty];
      if (pick(1, 40) == 1) wdata.setDeleted(true);
    }
  }
  wdata.commit();
  workAreas(d.rt).closeAll();
  d.weighings = total;
  d.summary.push_back(textf(tr("%s weighings"), std::to_string(total).c_str()));

}

void demoWeighingTypes(DemoSite& d) {
  WorkArea& cartype = openForFill(d.rt, d.prefix, *findTable("Cartype"));
  for (std::size_t i = 0; i < 3; ++i)
    add(d.rt, cartype,
        {{"CODE", Value::text(kTypes[i].code)}, {"NAME", t(kTypes[i].name)}, {"QIN", n(static_cast<double>(d.typeIn[i]))},
         {"QOUT", n(static_cast<double>(d.typeOut[i]))}, {"FACTOR", Value::text(kTypes[i].factor)}});
  cartype.commit();
  workAreas(d.rt).closeAll();

}

void demoCounters(DemoSite& d) {
  // The global counters go on from the demo's last tickets.
  if (!NET_USE(d.rt, d.prefix + "consec", true, 10, "consec")) throw std::runtime_error(textf(tr("cannot open %s"), "consec"));
  WorkArea& consec = workAreas(d.rt).current();
  consec.goTo(1);
  consec.setField("CODE", Value::text(std::to_string(d.ticketsIn)));
  consec.goTo(2);
  consec.setField("CODE", Value::text(std::to_string(d.ticketsOut)));
  consec.commit();
  workAreas(d.rt).closeAll();

}

// The weighing window's pictures (the main window's come with every site), and for the
// weighing type that is not charged its own weigh-out ticket without money; the standard
// tickets and reports come with every site too.
void demoPicturesAndTickets(DemoSite& d) {
  drawWeighingPictures(d.dir / "bitmaps");
  for (const Type& t : kTypes)
    if (t.factor[0] == '0') installNoChargeTicket(d.rt, d.prefix, t.code);
}

void demoUsers(DemoSite& d) {
  std::string password = randomPassword();
  setUserAccount(d.rt, d.prefix, "ADMIN", password, tis("ผู้ดูแลระบบ (ตัวอย่าง)"), allRights());
  Trustee operatorRights = Trustee::none();
  for (int r : {1, 2, 11}) operatorRights.set(r, true);
  std::string operatorPassword = randomPassword();
  setUserAccount(d.rt, d.prefix, "OPER1", operatorPassword, tis("พนักงานชั่ง (ตัวอย่าง)"), operatorRights.text());
  d.summary.push_back(textf(tr("log in as ADMIN (all rights) with password %s"), password.c_str()));
  d.summary.push_back(
      textf(tr("       or OPER1 (weighing, reports, reprints) with password %s"), operatorPassword.c_str()));
}

// Every kind of demo content, in the order it is made (weighings need the trucks; the
// weighing types and counters go on from the weighings).
const std::function<void(DemoSite&)> kContents[] = {
    demoCompany,       demoCustomers, demoProducts,           demoProjects, demoTrucks, demoWeighings,
    demoWeighingTypes, demoCounters,  demoPicturesAndTickets, demoUsers,
};

int runDemo(const Options& o) {
  fs::path dir = o.positional()[0];
  CreatedFiles created;
  SiteOptions options;
  options.adminCode = "ADMIN";
  options.adminPassword = randomPassword();  // replaced by the demo users below
  if (int rc = createSite(dir, options, created)) return rc;
  std::string counts;
  std::vector<std::string> lines;
  {
    DemoSite site(dir);
    try {
      for (const auto& fill : kContents) fill(site);
    } catch (const std::exception& e) {
      workAreas(site.rt).closeAll();
      std::fprintf(stderr, tr("kelvo-admin demo: %s; the demo site was removed again\n"), e.what());
      return 1;
    }
    lines = site.summary;
  }
  created.keep();
  std::printf(tr("demo site ready in %s\n"), fs::absolute(dir).lexically_normal().c_str());
  for (const std::string& l : lines) std::printf("%s\n", l.c_str());
  return 0;
}

}  // namespace

extern const Command kDemo = {.name = "demo",
                              .usage = N_("demo DIR   a site with Thai master data, weighings and two users"),
                              .main = runDemo,
                              .positional = {1, 1}};

}  // namespace kelvo::admin
