/*
 * Loads the settings file into public variables and writes settings back. loadConfigurationFile
 * stores every key of kKeys, from the file or its default, under its variable, and writes missing
 * defaults back. normaliseConfiguration then turns chosen texts into numbers and repairs their
 * ranges, and the drive map is rebuilt. A workstation file, one with a [Site] Dir entry, sends
 * loading to the site's KELVO.INI and overrides the keys isWorkstationKey selects.
 * ConfigurationLocation remembers both files so writeSetting and siteSetting reach the right one.
 */
#include "shell/configuration.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/cp874.h"
#include "core/runtime.h"
#include "core/text.h"
#include "core/variables.h"
#include "shell/profile_file.h"

namespace kelvo {

namespace {

// Each entry holds section, key, default text and the receiving variable, in loading order. The
// six CIOADD[n] entries fill one array instead of six variables.
constexpr ConfigKey kKeys[] = {
    {"Main", "Name", "Company Name", "CHLINE"},
    {"Main", "Address1", "Address line 1", "CHADDR1"},
    {"Main", "Address2", "Address line 2", "CHADDR2"},
    {"Main", "Address3", "Tel. 0-0000-0000", "CHADDR3"},
    {"Main", "Tax ID", "123456789", "CHTAXID"},
    {"Path", "Table", ".\\", "CDRV1"},
    {"Path", "Exe", ".\\", "CDRV2"},
    {"Path", "BackUp", "A:\\", "CDRV3"},
    {"Path", "Work", ".\\work\\", "CDRV4"},
    {"Path", "Export", "", "CEXPORT"},
    {"Comm", "Port#1", "09600,E,7,1,002,005,005", "CCPORT1"},
    {"Comm", "Port#2", "09600,E,7,1,002,005,005", "CCPORT2"},
    {"Comm", "Port#3", "09600,E,7,1,002,005,005", "CCPORT3"},
    {"Comm", "Port#4", "09600,E,7,1,002,005,005", "CCPORT4"},
    {"Comm", "Default", "112", "CCPORT"},
    {"Comm", "I/O", "0", "CIOADDR"},
    {"Comm", "Out#1", "001", "CIOADD[1]"},
    {"Comm", "Out#2", "001", "CIOADD[2]"},
    {"Comm", "Out#3", "001", "CIOADD[3]"},
    {"Comm", "Out#4", "001", "CIOADD[4]"},
    {"Comm", "Out#5", "001", "CIOADD[5]"},
    {"Comm", "Out#6", "001", "CIOADD[6]"},
    {"Comm", "Reset", "000", "CIOADDI"},
    {"Comm", "Mode", "130", "CIOADDM"},
    {"Comm", "Modem", "2", "TMPORT"},
    {"Comm", "Feed", "5", "CPLENGHT"},
    {"Comm", "Respond", "N", "CRESPOND"},
    {"Comm", "W.Form", "1", "WFACTOR"},
    {"Comm", "W.Read", "1", "CWREAD"},
    {"Comm", "Minus", "0", "CMINUS"},
    {"Comm", "Stable", "3", "CSTABLE"},
    {"Comm", "Timer", "300", "NINTERV"},
    {"Comm", "StatBit", "3", "CTLDST"},
    {"Comm", "Zero", "0", "CZEROW"},
    {"Comm", "Exit", "0", "LRW_EXIT"},
    {"Comm", "SignBit", "7", "SIGNBIT"},
    {"Assign", "Table", "Group", "CTABLE"},
    {"Assign", "Remark#1", "Refer", "CREMARK1"},
    {"Assign", "Remark#2", "Quantity", "CREMARK2"},
    {"Assign", "Remark#3", "Remark", "CREMARK3"},
    {"Assign", "Unit", "sqm", "CUNIT"},
    {"Assign", "Disc#1", "Adj.W.", "CDISC1"},
    {"Assign", "Disc#2", "Adj.U.", "CDISC2"},
    {"Assign", "Disc#3", "Adj.M.", "CDISC3"},
    {"Misc", "Method", "1", "CMETHOD"},
    {"Misc", "Process", "0", "LMETHOD"},
    {"Misc", "Screen", "1", "CSCREEN"},
    {"Misc", "Sound", "Y", "CSOUND"},
    {"Misc", "PageL", "60", "CPAGEL"},
    {"Misc", "Tax Rate", "7.00", "CTAXRATE"},
    {"Misc", "VatCase", "Y", "CVATCASE"},
    {"Misc", "RecTare", "N", "CRECTARE"},
    {"Misc", "Audit", "N", "CAUDITR"},
    {"Misc", "Printer", "Y", "CPRINTER"},
    {"Misc", "Factor", "2.0", "CPRNFAC"},
    {"Misc", "ZeroTare", "0", "CTRKTARE3"},
    {"Misc", "Price", "999,999.99", "FPRCPIC"},
    {"Misc", "ExTicket", "Alltrim('TICKET3.TXT')", "EXTICKET"},
    {"Misc", "LastTran", "0", "CTRKHIS"},
    {"Misc", "Fact", "0", "CCLOCK"},
    {"Misc", "RealTime", "0", "CREALT"},
    {"Misc", "Machine", "X", "CMACHINE"},
    {"Font", "Font0", "MS Sans Serif", "CFONT0"},
    {"Font", "Width0", "7", "CWIDTH0"},
    {"Font", "Height0", "10", "CHEIGHT0"},
    {"Font", "Font1", "EucrosiaUPC", "CFONT1"},
    {"Font", "Width1", "0", "CWIDTH1"},
    {"Font", "Height1", "-10", "CHEIGHT1"},
    {"Font", "Font2", "EucrosiaUPC", "CFONT2"},
    {"Font", "Width2", "0", "CWIDTH2"},
    {"Font", "Height2", "-10", "CHEIGHT2"},
    {"Font", "Font3", "EucrosiaUPC", "CFONT3"},
    {"Font", "Width3", "0", "CWIDTH3"},
    {"Font", "Height3", "-10", "CHEIGHT3"},
    {"Font", "Font4", "EucrosiaUPC", "CFONT4"},
    {"Font", "Width4", "8", "CWIDTH4"},
    {"Font", "Height4", "30", "CHEIGHT4"},
    {"Font", "Font5", "EucrosiaUPC", "CFONT5"},
    {"Font", "Width5", "16", "CWIDTH5"},
    {"Font", "Height5", "50", "CHEIGHT5"},
    {"Font", "Font6", "EucrosiaUPC", "CFONT6"},
    {"Font", "Width6", "24", "CWIDTH6"},
    {"Font", "Height6", "80", "CHEIGHT6"},
    {"Font", "Pen1", "1", "CPEN1"},
    {"Font", "Pen2", "3", "CPEN2"},
    {"Font", "Pen3", "6", "CPEN3"},
    {"Font", "Ratio", "1", "NFONTRATIO"},
    {"Page", "Top", "0.2", "TMARGIN"},
    {"Page", "Bottom", "1.0", "BMARGIN"},
    {"Page", "Left", "0.2", "LMARGIN"},
    {"Page", "Right", "0.2", "RMARGIN"},
    {"Condition", "Value1", "", "CPVAR1"},
    {"Condition", "Value2", "", "CPVAR2"},
    {"Condition", "Value3", "", "CPVAR3"},
    {"Condition", "Value4", "", "CPVAR4"},
    {"Condition", "Value5", "", "CPVAR5"},
    {"Condition", "Remark1", "", "CCOND1"},
    {"Condition", "Remark2", "", "CCOND2"},
    {"Condition", "Remark3", "", "CCOND3"},
    {"Condition", "Adj.W.", "", "CCOND4"},
    {"Condition", "Adj.Q.", "", "CCOND5"},
    {"Condition", "Adj.M.", "", "CCOND6"},
    {"Condition", "Checker", "", "CCOND7"},
    {"Condition", "Minimum", "", "CCOND8"},
    {"Condition", "Maximum", "", "CCOND9"},
    {"Condition", "Message", "", "CCOND10"},
    {"Condition", "Lock", "0", "CCOND11"},
    {"Condition", "Step", "24", "CCOND12"},
    {"Condition", "Valid", "123456789", "CCONDV"},
    {"Condition", "Price", "", "CPRICE"},
    {"Condition", "AmtDec", "2", "CAMTDEC"},
    {"Condition", "UnitDec", "0", "CUNITDEC"},
    {"Condition", "AmVatDec", "2", "CAMVATDEC"},
    {"Condition", "CarIn", "0", "CCARIN"},
    {"Format", "Adj_W1", "999,999,999.999", "FMADJ_W1"},
    {"Format", "Unit", "999,999,999.999", "FMUNIT"},
    {"Format", "Adj_W2", "999,999,999.999", "FMADJ_W2"},
    {"Format", "Qty", "999,999,999.999", "FMQTY"},
    {"Format", "Amount", "999,999,999.99", "FMAMOUNT"},
    {"Format", "Adj_M", "999,999,999.99", "FMADJ_M"},
    {"Format", "Total", "999,999,999.99", "FMTOTAL"},
    {"Format", "AmVat", "999,999,999.99", "FMAMVAT"},
    {"Format", "GTotal", "999,999,999.99", "FMGTOTAL"},
};

// The variable part of "CIOADD[3]": name "CIOADD", element 3; element 0 for plain names.
std::pair<std::string_view, int> splitVariable(std::string_view v) {
  // Without '[' the name is plain and the element is 0.
  std::size_t b = v.find('[');
  if (b == std::string_view::npos) return {v, 0};
  // atoi stops at the ']', so "CIOADD[3]" gives 3. A non-numeric index gives 0, and the part
  // before '[' is then set as a plain variable.
  return {v.substr(0, b), std::atoi(std::string(v.substr(b + 1)).c_str())};
}

// Where loadConfiguration found the file: VARFILE as it set it, and the real path (which
// VARFILE, being code page 874 text, cannot spell when the name holds other characters).
struct ConfigurationLocation {
  // The Runtime argument is unused. The type is reached through rt.component;
  // loadConfigurationFile writes it, and profileOf, writeSetting and siteSetting read it.
  explicit ConfigurationLocation(Runtime&) {}
  std::string varfile;
  std::filesystem::path path;
  std::filesystem::path workstation;  // the workstation's own file, empty when none
};

ProfileFile profileOf(Runtime& rt) {
  const ConfigurationLocation& at = rt.component<ConfigurationLocation>();
  std::string varfile = rt.vars().text("VARFILE");
  // The remembered path serves only while VARFILE still holds the text loading set. Once VARFILE
  // changes, its new text is resolved through the runtime's paths.
  if (!at.path.empty() && varfile == at.varfile) return ProfileFile(at.path);
  return ProfileFile(rt.paths().resolve(varfile));
}

// The entry of `dir` named `name` in any letter case, or dir/name when there is none.
std::filesystem::path entryAnyCase(const std::filesystem::path& dir, const std::string& name) {
  std::error_code ec;
  // Tries the exact spelling first, so the directory is scanned only on a miss.
  if (std::filesystem::exists(dir / name, ec)) return dir / name;
  // Scan errors end the search quietly. With no match the result is dir/name, which does not
  // exist.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (iequals(it->path().filename().string(), name)) return it->path();
  return dir / name;
}

// A missing or non-text variable is converted as the empty text.
void toNumber(Variables& vars, std::string_view name) {
  const Value* v = vars.find(name);
  vars.setPublic(name, configNumber(v && v->isText() ? std::string_view(v->asText()) : std::string_view()));
}

}  // namespace

std::span<const ConfigKey> configKeys() { return kKeys; }

std::string configFileName(std::optional<std::string_view> argument) {
  // No argument, or an empty one, names KELVO.INI in the current directory, Windows-style.
  if (!argument || argument->empty()) return ".\\KELVO.INI";
  std::string name(*argument);
  // Any dot counts, so "SITE2" becomes "SITE2.ini" while "A.CFG" and "..\\SITE" are kept as given.
  if (name.find('.') == std::string::npos) name += ".ini";
  return name;
}

std::filesystem::path configFilePath(const std::filesystem::path& base, std::optional<std::string_view> argument) {
  namespace fs = std::filesystem;
  // A relative path is joined to base; an empty base leaves it relative.
  auto fromBase = [&](fs::path p) { return p.is_relative() && !base.empty() ? base / p : p; };
  std::error_code ec;
  if (argument && !argument->empty()) {
    fs::path named = fromBase(fs::path(std::string(*argument)));
    // An argument naming a directory means that directory's KELVO.INI, in whatever letter case it
    // is spelt there.
    if (fs::is_directory(named, ec)) return entryAnyCase(named, "KELVO.INI");
  }
  std::string name = configFileName(argument);
  // Backslashes become slashes so Windows-style names such as ".\\KELVO.INI" work as paths.
  for (char& c : name)
    if (c == '\\') c = '/';
  fs::path p = fromBase(fs::path(name)).lexically_normal();
  // Only the file name is matched without regard to case; its directories must exist as spelt.
  if (!fs::exists(p, ec) && p.has_parent_path()) p = entryAnyCase(p.parent_path(), p.filename().string());
  return p;
}

std::filesystem::path workstationFilePath(std::string_view name) {
  namespace fs = std::filesystem;
  fs::path config;
  // XDG_CONFIG_HOME counts only when it is absolute. The fallback is HOME/.config, and with
  // neither set, a relative .config. HOME=/h alone gives /h/.config/kelvo/NAME.ini.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
    config = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    config = fs::path(home) / ".config";
  else
    config = ".config";
  return config / "kelvo" / (std::string(name) + ".ini");
}

bool isWorkstationKey(std::string_view section, std::string_view key) {
  // These sections belong wholly to the workstation; section names are compared ignoring case.
  for (const char* whole : {"Comm", "Ports", "Programs", "Page", "Camera"})
    if (iequals(section, whole)) return true;
  if (!iequals(section, "Misc")) return false;
  // Only these four Misc keys belong to the workstation; every other section is shared with the
  // site.
  for (const char* k : {"Printer", "Factor", "Sound", "Screen"})
    if (iequals(key, k)) return true;
  return false;
}

std::optional<std::filesystem::path> workstationSite(const std::filesystem::path& file) {
  std::optional<std::string> dir = ProfileFile(file).find("Site", "Dir");
  // A file counts as a workstation file only when [Site] Dir is present and not blank.
  if (!dir || trimBlanks(*dir).empty()) return std::nullopt;
  std::filesystem::path site = std::string(trimBlanks(*dir));
  // A relative Dir is taken from the workstation file's folder, not from the current directory.
  if (site.is_relative()) site = std::filesystem::absolute(file).parent_path() / site;
  return site.lexically_normal();
}

void loadConfiguration(Runtime& rt, std::optional<std::string_view> argument) {
  std::error_code ec;
  // Without an argument, the workstation's own file wins when it exists.
  if ((!argument || argument->empty()) && std::filesystem::exists(workstationFilePath(), ec)) {
    loadConfigurationFile(rt, workstationFilePath());
    return;
  }
  loadConfigurationFile(rt, configFilePath(rt.paths().base(), argument));
}

void loadConfigurationFile(Runtime& rt, const std::filesystem::path& configFile, bool writeDefaults) {
  namespace fs = std::filesystem;
  fs::path file = fs::absolute(configFile).lexically_normal();
  // A workstation's own file: the site's KELVO.INI is the configuration, its own keys over it.
  fs::path workstation;
  ProfileFile::Contents own;
  if (std::optional<fs::path> site = workstationSite(file)) {
    workstation = file;
    own = ProfileFile(workstation).readAll();
    // Dir is passed as a directory argument with an empty base, so its KELVO.INI is found in any
    // letter case.
    file = fs::absolute(configFilePath({}, site->string())).lexically_normal();
  }
  // Relative directories of the file are taken from the file's own directory, wherever the
  // program or a tool was started.
  rt.paths().setBase(file.parent_path());
  std::string name = file.filename().string();
  std::string varfile;
  try {
    // VARFILE keeps the ".\\NAME" spelling in code page 874. A name that cannot be converted is
    // kept as its raw bytes.
    varfile = ".\\" + toCp874(name);
  } catch (const TextConversionError&) {
    varfile = ".\\" + name;
  }
  ConfigurationLocation& at = rt.component<ConfigurationLocation>();
  at.varfile = varfile;
  at.path = file;
  at.workstation = workstation;
  Variables& vars = rt.vars();
  vars.setPublic("VARFILE", Value::text(varfile));
  ProfileFile profile(file);
  ProfileFile::Contents contents = profile.readAll();

  Array ioPatterns(6, Value::text(""));
  std::vector<ProfileFile::Setting> defaults, ownDefaults;
  for (const ConfigKey& k : kKeys) {
    const std::string* found = contents.find(k.section, k.key);
    std::string value = found ? *found : std::string(k.def);
    // For a workstation key, the site's value or the default serves only as the fallback.
    if (!workstation.empty() && isWorkstationKey(k.section, k.key)) {
      // The workstation's own value; one it does not have yet it takes from the site (or
      // the default) and keeps from now on.
      if (const std::string* mine = own.find(k.section, k.key))
        value = *mine;
      else
        ownDefaults.push_back({k.section, k.key, value});
    } else if (value == k.def) {
      // A shared key whose value equals its default is queued whether or not the file had it.
      // Workstation keys never go to the site file.
      defaults.push_back({k.section, k.key, k.def});
    }
    // CIOADD[1]..[6] land at index element-1 of ioPatterns.
    auto [varName, element] = splitVariable(k.variable);
    if (element > 0)
      ioPatterns[static_cast<std::size_t>(element - 1)] = Value::text(value);
    else
      vars.setPublic(varName, Value::text(value));
  }
  // The defaults written back in one write, and only when that changes the file (a new
  // file, a missing key, a default spelled another way); silent when it cannot be written.
  if (writeDefaults) {
    profile.setAll(defaults);
    if (!workstation.empty()) ProfileFile(workstation).setAll(ownDefaults);
  }
  // Published after the loop, so CIOADD exists only as the whole six-element array.
  vars.setPublic("CIOADD", Value::array(std::move(ioPatterns)));

  // Variables that are not keys.
  for (const char* v : {"CSCALEIN", "CSCALEOUT"}) vars.setPublic(v, Value::number(0));
  // Reset on every load, so a reload clears the scale readings and the CUSER, CSTAFF and CTRUSTEE
  // texts.
  for (const char* v : {"CUSER", "CSTAFF", "CTRUSTEE"}) vars.setPublic(v, Value::text(""));

  // Must come after the loop, because it converts the text values just set. A variable that is
  // already a number is not text and would convert as empty.
  normaliseConfiguration(rt);

  // Cleared first so a drive the new file no longer names loses its old mapping.
  rt.paths().clearDrives();
  for (char d = 'A'; d <= 'Z'; ++d) {
    const std::string letter(1, d);
    const std::string* dir = own.find("Drives", letter);  // a workstation may mount elsewhere
    // An empty entry in the workstation's own file does not hide the site's mapping.
    if (!dir || dir->empty()) dir = contents.find("Drives", letter);
    if (dir && !dir->empty()) rt.paths().mapDrive(d, *dir);
  }
}

// Checks only the first three characters: the first must be in "+01234", the second and third in
// "1234". "112" stays, "X34" becomes "034", "1x3" becomes "113" and "125" becomes "122". ""
// becomes "0", then "01", then "012".
std::string repairScaleAssignment(std::string_view text) {
  std::string s(text);
  // at() reads past the end as '\0', which in() never accepts.
  auto at = [&](std::size_t i) { return i < s.size() ? s[i] : '\0'; };
  auto in = [](char c, std::string_view set) { return c != '\0' && set.find(c) != std::string_view::npos; };
  if (!in(at(0), "+01234")) s = "0" + s.substr(std::min<std::size_t>(1, s.size()), 2);
  if (!in(at(1), "1234")) s = std::string(1, at(0)) + "1" + (s.size() > 2 ? s.substr(2, 1) : "");
  if (!in(at(2), "1234")) s = s.substr(0, 2) + "2";
  return s;
}

std::string floorFontHeight(std::string_view height) {
  // A height whose size is below 8 becomes "-8": "5" and "-6" give "-8", while "-10" and "30" stay
  // as written.
  return std::fabs(leadingNumber(height)) < 8 ? "-8" : std::string(height);
}

double dialogFontPointSize(const Variables& vars) {
  double height = std::abs(vars.number("CHEIGHT0"));
  const Value* h = vars.find("CHEIGHT0");
  // When CHEIGHT0 holds text, as loading leaves it, the text is parsed instead; the sign is
  // dropped either way.
  if (h && h->isText()) height = std::abs(std::atof(h->asText().c_str()));
  // Heights below 6, including 0, fall back to 10: "-10" gives 10 and "4" also gives 10.
  return height >= 6 ? height : 10;
}

Value configNumber(std::string_view text) {
  double v = leadingNumber(text);
  int decimals = 0;
  std::string_view t = trimBlanks(text);
  // Decimals count the digits straight after the first dot. "7.00" gives 7 with 2 decimals and
  // "2.0" gives 2 with 1. "0.00" gives 0 with none, because a zero value keeps no decimals.
  if (std::size_t dot = t.find('.'); dot != std::string_view::npos && v != 0) {
    std::size_t i = dot + 1;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    decimals = static_cast<int>(i - dot - 1);
  }
  return Value::number(v, 10, decimals);
}

void normaliseConfiguration(Runtime& rt) {
  Variables& vars = rt.vars();
  // Floors CHEIGHT1..6 only. CHEIGHT0 goes to dialogFontPointSize, which applies its own floor.
  for (int i = 1; i <= 6; ++i) {
    std::string name = "CHEIGHT" + std::to_string(i);
    vars.setPublic(name, Value::text(floorFontHeight(vars.text(name))));
  }
  vars.setPublic("CCPORT", Value::text(repairScaleAssignment(vars.text("CCPORT"))));
  toNumber(vars, "CPRNFAC");
  Value ratio = configNumber(vars.text("NFONTRATIO"));
  // The sign is dropped and the value floored at 1, keeping the text's decimals: "0.5" gives 1
  // with one decimal, and "-2" gives 2.
  vars.setPublic("NFONTRATIO", Value::number(std::max(1.0, std::fabs(ratio.num())), 10, ratio.asNumber().decimals));
  vars.setPublic("CNOFSCALE", Value::number(0));
  toNumber(vars, "CIOADDR");
  if (Value* io = vars.find("CIOADD"); io && io->isArray())
    for (Value& e : io->asArray()) e = configNumber(e.isText() ? std::string_view(e.asText()) : std::string_view());
  for (const char* name : {"CIOADDI", "CIOADDM", "NINTERV"}) toNumber(vars, name);
  vars.setPublic("CIODIR", Value::number(0));
  for (const char* name : {"CAMTDEC", "CUNITDEC", "CAMVATDEC"}) toNumber(vars, name);
}

std::string settingText(const Value& v) {
  // Numbers are written in plain form, logicals as ".T." or ".F.", and dates and other types
  // through valueText.
  switch (v.type()) {
    case Value::Type::Text: return v.asText();
    case Value::Type::Number: return plainNumber(v.asNumber());
    case Value::Type::Logical: return v.asLogical() ? ".T." : ".F.";
    default: return valueText(v);
  }
}

bool writeSetting(Runtime& rt, std::string_view section, std::string_view key, const Value& v) {
  const ConfigurationLocation& at = rt.component<ConfigurationLocation>();
  // When a workstation file is in use, its keys are written there and the site file keeps the
  // shared value.
  if (!at.workstation.empty() && isWorkstationKey(section, key))
    return ProfileFile(at.workstation).set(section, key, settingText(v));
  // Otherwise the setting goes to the file VARFILE names now; the result is what ProfileFile::set
  // reports.
  return profileOf(rt).set(section, key, settingText(v));
}

std::optional<std::string> siteSetting(Runtime& rt, std::string_view section, std::string_view key) {
  const ConfigurationLocation& at = rt.component<ConfigurationLocation>();
  ProfileFile file = profileOf(rt);
  std::optional<std::string> value;
  if (!at.workstation.empty()) {
    ProfileFile own(at.workstation);
    // A value found in the workstation file switches file to it, so a relative [Ports] device
    // resolves against the workstation file's folder.
    if ((value = own.find(section, key))) file = own;
  }
  // Otherwise the site file answers; the result is nullopt when neither file has the key.
  if (!value) value = file.find(section, key);
  // A device of [Ports] named without a leading "/" lies in the configuration file's own
  // folder, as the relative [Path] entries do: a site moved elsewhere keeps its devices.
  if (value && iequals(section, "Ports") && !value->empty() && (*value)[0] != '/')
    return (std::filesystem::absolute(file.path()).lexically_normal().parent_path() / *value).string();
  return value;
}

}  // namespace kelvo
