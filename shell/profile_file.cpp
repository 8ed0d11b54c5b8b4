/*
 * Reads and edits an INI-style profile by loading the whole file on every call and splitting it
 * into lines that keep their own line-end bytes. Each line is treated as a section heading, a key
 * line or other text. find, entries and readAll only scan these lines. setAll and unset edit the
 * line list, rebuild the bytes with any leading UTF-8 mark put back, and hand the result to
 * writeWhole. set is setAll with one setting. Content holding a NUL byte counts as not text: reads
 * give nothing and writes fail with EILSEQ.
 */
#include "shell/profile_file.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <sstream>
#include <vector>

#include "core/env.h"
#include "core/text.h"

namespace kelvo {

namespace {

// exists stays false when the file cannot be opened, while text stays true, so a missing file
// counts as empty text and setAll can create it.
struct Loaded {
  bool exists = false;
  bool text = true;  // false for binary or UTF-16 content, which we neither parse nor rewrite
  std::string bytes;
};

Loaded load(const std::filesystem::path& p) {
  Loaded l;
  std::ifstream in(p, std::ios::binary);
  if (!in) return l;
  std::ostringstream ss;
  ss << in.rdbuf();
  l.exists = true;
  l.bytes = ss.str();
  // One NUL byte anywhere marks the content as not text; UTF-16 text of plain letters always has
  // zero bytes, so this check catches it.
  if (l.bytes.find('\0') != std::string::npos) l.text = false;
  return l;
}

// One line of the file with its end-of-line bytes kept apart, so that untouched lines are
// written back exactly.
struct Line {
  std::string body;
  std::string eol;
};

// Splits the content into lines, for example "a\r\nb" into {"a", "\r\n"} and {"b", ""}. The last
// line's eol is empty when the file does not end in a newline. A final "\n" adds no empty line,
// and empty input gives no lines.
std::vector<Line> splitLines(std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a UTF-8 mark is not part of the first section name
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    Line l;
    if (nl == std::string_view::npos) {
      l.body = std::string(bytes.substr(pos));
      pos = bytes.size();
    } else {
      std::size_t end = nl;
      // Only a CR directly before the LF goes into eol; a CR elsewhere stays in the body, and
      // cleanValue strips a trailing one.
      if (end > pos && bytes[end - 1] == '\r') --end;
      l.body = std::string(bytes.substr(pos, end - pos));
      l.eol = std::string(bytes.substr(end, nl + 1 - end));
      pos = nl + 1;
    }
    lines.push_back(std::move(l));
  }
  return lines;
}

// The section a line opens, if it is a section line.
std::optional<std::string_view> sectionOf(std::string_view body) {
  std::string_view t = trimBlanks(body);
  // Text after the first ']' is ignored, so "[Main] x" opens "Main"; "[]" opens a section with an
  // empty name.
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  std::size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trimBlanks(t.substr(1, close - 1));
}

// Key and raw value of a key line.
std::optional<std::pair<std::string_view, std::string_view>> keyOf(std::string_view body) {
  // The split is at the first '=', so a value may itself hold '='. A line whose key is blank is
  // not a key line.
  std::size_t eq = body.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view key = trimBlanks(body.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return std::make_pair(key, body.substr(eq + 1));
}

// Example: the raw value ` "abc" \r` loses its trailing blanks and CR, is trimmed to `"abc"` and
// is unquoted to `abc`. Quotes go only when both ends match. The cut to kMaxValue comes after
// unquoting.
std::string cleanValue(std::string_view raw) {
  std::string_view v = raw;
  while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  v = trimBlanks(v);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  if (v.size() > ProfileFile::kMaxValue) v = v.substr(0, ProfileFile::kMaxValue);
  return std::string(v);
}

// The file replaced whole by `bytes`; false with errno set when it cannot be.
bool writeWhole(const std::filesystem::path& path, const std::string& bytes) {
  // Any exception from the write becomes a false result. A system_error passes its own code into
  // errno; any other exception is reported as EIO.
  try {
    writeFileAtomically(path.string(), bytes);
  } catch (const std::system_error& e) {
    errno = e.code().value();
    return false;
  } catch (const std::exception&) {
    errno = EIO;
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ProfileFile::find(std::string_view section, std::string_view key) const {
  Loaded l = load(path_);
  if (!l.exists || !l.text) return std::nullopt;
  // inSection is set again at each heading, so a key is searched under every heading of that name.
  // The first matching key line in file order wins, and lines before the first heading are never
  // searched.
  bool inSection = false;
  for (const Line& line : splitLines(l.bytes)) {
    if (auto s = sectionOf(line.body)) {
      inSection = iequals(*s, section);
      continue;
    }
    if (!inSection) continue;
    if (auto kv = keyOf(line.body); kv && iequals(kv->first, key)) return cleanValue(kv->second);
  }
  return std::nullopt;
}

namespace {
std::string contentsKey(std::string_view section, std::string_view key) {
  // The NUL separator keeps ("ab", "c") apart from ("a", "bc"). Only ASCII A to Z are lowered.
  std::string k = std::string(section) + '\0' + std::string(key);
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return k;
}
}  // namespace

const std::string* ProfileFile::Contents::find(std::string_view section, std::string_view key) const {
  auto it = values_.find(contentsKey(section, key));
  return it == values_.end() ? nullptr : &it->second;
}

void ProfileFile::Contents::add(std::string_view section, std::string_view key, std::string value) {
  values_.emplace(contentsKey(section, key), std::move(value));  // the first one counts, as in find()
}

ProfileFile::Contents ProfileFile::readAll() const {
  Contents c;
  // entries() lists values in file order, and add() keeps the first value it gets, so each stored
  // value is the first one for its section and key.
  for (Entry& e : entries()) c.add(e.section, e.key, std::move(e.value));
  return c;
}

std::vector<ProfileFile::Entry> ProfileFile::entries() const {
  std::vector<Entry> out;
  Loaded l = load(path_);
  if (!l.exists || !l.text) return out;
  std::string section;
  // any skips the key lines that come before the first heading.
  bool any = false;
  for (const Line& line : splitLines(l.bytes)) {
    if (auto s = sectionOf(line.body)) {
      section = std::string(*s);
      any = true;
      continue;
    }
    if (!any) continue;
    if (auto kv = keyOf(line.body)) out.push_back({section, std::string(kv->first), cleanValue(kv->second)});
  }
  return out;
}

std::string ProfileFile::get(std::string_view section, std::string_view key, std::string_view def) const {
  if (auto v = find(section, key)) return *v;
  std::string d(def);
  // The default is cut to the same length as a value read from the file.
  if (d.size() > kMaxValue) d.resize(kMaxValue);
  return d;
}

namespace {

// Creates or replaces one key among `lines`; new lines end with `eol`.
void applySet(std::vector<Line>& lines, const std::string& eol, std::string_view section, std::string_view key,
              std::string_view value) {
  // The search stops at the next heading after the matching section, or at the first matching key,
  // which is then replaced; any later duplicates stay as they are.
  std::string keyLine = std::string(key) + "=" + std::string(value);

  // Find the section; within it, the key or the last key line.
  std::optional<std::size_t> sectionLine, keyAt, lastInSection;
  // lastInSection moves only to key lines and other non-blank lines. A new key therefore goes
  // before the blank lines that end a section. Example: with "[Main]", "Name=x", "", "[Comm]", a
  // new Main key is inserted at index 2, before the blank line.
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto s = sectionOf(lines[i].body)) {
      if (inSection) break;  // only the first section of that name counts, as when reading
      inSection = iequals(*s, section);
      if (inSection) sectionLine = i, lastInSection = i;
      continue;
    }
    if (!inSection) continue;
    if (auto kv = keyOf(lines[i].body)) {
      lastInSection = i;
      if (iequals(kv->first, key)) {
        keyAt = i;
        break;
      }
    } else if (!trimBlanks(lines[i].body).empty()) {
      lastInSection = i;
    }
  }

  if (keyAt) {
    // Only the body changes; the line keeps its own line end.
    lines[*keyAt].body = keyLine;
  } else if (sectionLine) {
    std::size_t at = *lastInSection;
    // The line before the insertion may be the last line of the file, without a line end; giving
    // it one keeps the new line from being joined to it.
    if (lines[at].eol.empty()) lines[at].eol = eol;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at + 1), Line{keyLine, eol});
  } else {
    // A section that is absent is added at the end of the file with the key as its only line.
    if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = eol;
    lines.push_back(Line{"[" + std::string(section) + "]", eol});
    lines.push_back(Line{keyLine, eol});
  }
}

}  // namespace

bool ProfileFile::set(std::string_view section, std::string_view key, std::string_view value) const {
  Setting one{std::string(section), std::string(key), std::string(value)};
  return setAll(std::span<const Setting>(&one, 1));
}

// *removed is set before anything can fail, so the caller always gets a value. A missing file
// means nothing to remove and counts as success.
bool ProfileFile::unset(std::string_view section, std::optional<std::string_view> key, bool* removed) const {
  *removed = false;
  Loaded l = load(path_);
  if (!l.exists) return true;
  if (!l.text) {
    errno = EILSEQ;
    return false;
  }
  std::vector<Line> lines = splitLines(l.bytes);
  std::vector<Line> kept;
  bool inSection = false, seen = false;
  for (Line& line : lines) {
    if (auto s = sectionOf(line.body)) {
      // seen keeps only the first heading of that name; a later heading with the same name sets
      // inSection to false, so its lines are kept.
      inSection = !seen && iequals(*s, section);
      seen = seen || inSection;
      if (inSection && !key) {
        *removed = true;
        continue;
      }
    } else if (inSection) {
      // Without a key, every line up to the next heading is dropped together with the heading.
      if (!key) continue;
      if (auto kv = keyOf(line.body); kv && iequals(kv->first, *key)) {
        *removed = true;
        continue;
      }
    }
    kept.push_back(std::move(line));
  }
  if (!*removed) return true;
  // splitLines dropped the UTF-8 mark, so it is written back here.
  std::string out = l.bytes.substr(0, 3) == "\xEF\xBB\xBF" ? "\xEF\xBB\xBF" : "";
  for (const Line& line : kept) out += line.body + line.eol;
  return writeWhole(path_, out);
}

bool ProfileFile::setAll(std::span<const Setting> settings) const {
  Loaded l = load(path_);
  // A missing file passes this check with empty bytes, so the settings go into an empty line list
  // and a new file is written.
  if (!l.text) {
    errno = EILSEQ;
    return false;
  }
  std::vector<Line> lines = splitLines(l.bytes);
  bool bom = l.bytes.substr(0, 3) == "\xEF\xBB\xBF";
  // New lines follow the file's own line ends; a new file gets CR LF.
  std::string eol = "\r\n";
  // The first line that has a line end sets the style of new lines; a file with only one
  // unterminated line gets CR LF.
  for (const Line& line : lines)
    if (!line.eol.empty()) {
      eol = line.eol;
      break;
    }
  // Every setting is applied to the same line list, so later settings see the lines that earlier
  // ones added.
  for (const Setting& s : settings) applySet(lines, eol, s.section, s.key, s.value);

  std::string out = bom ? "\xEF\xBB\xBF" : "";
  for (const Line& line : lines) out += line.body + line.eol;
  // A file that did not exist is always written, even when the output is empty.
  if (l.exists && out == l.bytes) return true;  // nothing changed: the file is left as it is
  return writeWhole(path_, out);
}

}  // namespace kelvo
