// The table form of a report, for the office's spreadsheets: a header row and one row per
// detail line, the columns as printed. For a line-program report a detail line is a line
// its detail section prints (texts in order of their x); the header row is the last line
// the header section prints on the first page, usually the column headings.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "reports/report_canvas.h"

namespace kelvo::reports {

using TableRow = std::vector<std::string>;  // code-page-874 texts

class TableCollector final : public ReportCanvas {
 public:
  // A portrait A4 page at 600 dots per inch.
  PageGeometry geometry() const override { return {6600, 4800, 600, 600}; }
  void setFonts(const std::vector<ReportFont>&) override {}
  void setPens(const std::vector<int>&) override {}
  void startPage() override { ++page_; }
  void endPage() override {}
  void text(int y, int x, std::string_view text, int font, TextAlign align) override;
  void line(int, int, int, int, int) override {}
  void section(char s) override { section_ = s; }

  TableRow header() const;
  std::vector<TableRow> rows() const;

 private:
  using Line = std::vector<std::pair<int, std::string>>;  // x, text
  static TableRow row(const Line& line);
  int page_ = 0;
  char section_ = 0;
  std::vector<std::pair<std::pair<int, int>, Line>> detail_;  // (page, y) in order of printing
  std::map<int, Line> firstHeader_;                           // y on the first page
};

// RFC 4180 text of the rows, UTF-8, CRLF line ends.
std::string csvText(const TableRow& header, const std::vector<TableRow>& rows);

}  // namespace kelvo::reports
