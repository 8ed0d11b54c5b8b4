// A PDF read back with poppler's pdftotext: the words with their boxes (-bbox) and the page
// text in its layout (-layout). Positions are in points (1/72 inch) from the top left of
// the page. Thai comes back from PDFs mangled by the extractor, so tests check digits and
// Latin text here and Thai through the recording.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::test {

struct PdfWord {
  std::string text;  // UTF-8
  double xMin, yMin, xMax, yMax;
  int page;  // from 1
};

// Every word of every page; an empty list when pdftotext fails (the test then fails on
// what it expected).
std::vector<PdfWord> pdfWords(const std::filesystem::path& pdf);
// The first word equal to `text`, or nullptr.
const PdfWord* findWord(const std::vector<PdfWord>& words, const std::string& text);
// `pdftotext -layout` of the whole file.
std::string pdfLayoutText(const std::filesystem::path& pdf);
// The number of pages pdfinfo reports, 0 on failure.
int pdfPages(const std::filesystem::path& pdf);
// The first page's size in points as pdfinfo reports it; 0 x 0 on failure.
std::pair<double, double> pdfPageSize(const std::filesystem::path& pdf);

}  // namespace kelvo::test
