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

// What a row of the table form is: a detail line, a group's (or block's) totals, or the
// report's. The CSV of kelvo-admin report names it in its first column, so a spreadsheet
// can sum the details without counting the totals twice.
enum class RowKind { Detail, Subtotal, Total };
const char* rowKindName(RowKind k);  // "detail", "subtotal", "total"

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
  // The detail lines (section D), the group and block ends (S, E) and the grand total (T),
  // in the order printed; kinds() says which is which.
  std::vector<TableRow> rows() const;
  std::vector<RowKind> kinds() const;

 private:
  using Line = std::vector<std::pair<int, std::string>>;  // x, text
  static TableRow row(const Line& line);
  int page_ = 0;
  char section_ = 0;
  struct Printed {
    std::pair<int, int> at;  // (page, y)
    RowKind kind;
    Line line;
  };
  std::vector<Printed> detail_;  // in order of printing
  std::map<int, Line> firstHeader_;                           // y on the first page
};

// RFC 4180 text of the rows, UTF-8, CRLF line ends.
std::string csvText(const TableRow& header, const std::vector<TableRow>& rows);
// The same with each row's kind in a first column headed "row".
std::string csvText(const TableRow& header, const std::vector<TableRow>& rows, const std::vector<RowKind>& kinds);

}  // namespace kelvo::reports
