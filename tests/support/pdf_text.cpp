/*
 * Runs the poppler command-line tools on a PDF through the shell and parses their output. pdfWords
 * scans the bounding-box output for page and word tags in document order. The other helpers return
 * layout text or read the page count and first page size from pdfinfo. stderr is discarded, and
 * any failure to run or parse gives an empty or zero result instead of an error.
 */
#include "tests/support/pdf_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

namespace kelvo::test {

namespace {

// Single-quotes for the shell; each embedded quote becomes '\'' (close, escaped quote, reopen), so
// a file named it's.pdf reaches the tool intact.
std::string quote(const std::filesystem::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Returns whatever reached stdout, or an empty string if popen fails; the exit status from pclose
// is ignored.
std::string run(const std::string& command) {
  std::string out;
  FILE* f = ::popen(command.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  ::pclose(f);
  return out;
}

std::string unescape(std::string s) {
  // &amp; comes last, so "&amp;lt;" becomes "&lt;" and not "<". Scanning resumes after the
  // inserted text, so a replacement is never rescanned.
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    std::size_t at = 0;
    while ((at = s.find(from, at)) != std::string::npos) {
      s.replace(at, std::strlen(from), to);
      at += std::strlen(to);
    }
  }
  return s;
}

}  // namespace

std::vector<PdfWord> pdfWords(const std::filesystem::path& pdf) {
  std::string html = run("pdftotext -bbox " + quote(pdf) + " - 2>/dev/null");
  std::vector<PdfWord> words;
  int page = 0;
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::size_t pos = 0;
  while (true) {
    // Both tags are searched from the same position and the earlier one wins, so each word gets
    // the number of page tags before it: 1 on the first page.
    std::size_t nextPage = html.find("<page ", pos);
    std::size_t nextWord = html.find("<word ", pos);
    if (nextWord == std::string::npos) break;
    if (nextPage != std::string::npos && nextPage < nextWord) {
      ++page;
      pos = nextPage + 1;
      continue;
    }
    std::size_t end = html.find("</word>", nextWord);
    if (end == std::string::npos) break;
    // end + 7 takes in the seven characters of the closing tag.
    std::string one = html.substr(nextWord, end + 7 - nextWord);
    std::smatch m;
    // A word tag that does not match the pattern, such as one with extra attributes, is skipped
    // silently.
    if (std::regex_match(one, m, word))
      words.push_back({unescape(m[5]), std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), page});
    pos = end;
  }
  return words;
}

const PdfWord* findWord(const std::vector<PdfWord>& words, const std::string& text) {
  for (const auto& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

std::string pdfLayoutText(const std::filesystem::path& pdf) {
  return run("pdftotext -layout " + quote(pdf) + " - 2>/dev/null");
}

int pdfPages(const std::filesystem::path& pdf) {
  std::string info = run("pdfinfo " + quote(pdf) + " 2>/dev/null");
  std::smatch m;
  static const std::regex pages(R"(Pages:\s+(\d+))");
  // Only the first "Pages:" line is used.
  if (std::regex_search(info, m, pages)) return std::stoi(m[1]);
  return 0;
}

std::pair<double, double> pdfPageSize(const std::filesystem::path& pdf) {
  std::string info = run("pdfinfo " + quote(pdf) + " 2>/dev/null");
  std::smatch m;
  static const std::regex size(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)");
  if (std::regex_search(info, m, size)) return {std::stod(m[1]), std::stod(m[2])};
  return {0, 0};
}

}  // namespace kelvo::test
