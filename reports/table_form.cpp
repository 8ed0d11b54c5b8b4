/*
 * Collects what a report draws as table rows instead of page marks, then writes them as CSV. The
 * report drives TableCollector through the canvas calls: startPage counts pages, section sets the
 * current section letter, and text files each text by section, page and y, while fonts, pens and
 * lines are ignored. Afterwards header, rows and kinds read the collected lines, each sorted by x,
 * and csvText joins them into one text.
 */
#include "reports/table_form.h"

#include <algorithm>

#include "core/cp874.h"

namespace kelvo::reports {

const char* rowKindName(RowKind k) {
  switch (k) {
    case RowKind::Subtotal: return "subtotal";
    case RowKind::Total: return "total";
    case RowKind::Detail: break;
  }
  return "detail";
}

// Texts share a row while they keep the same (page, y) and kind. A change of either starts a new
// row, so a subtotal printed at a detail's y still gets a row of its own.
void TableCollector::text(int y, int x, std::string_view text, int, TextAlign) {
  if (section_ == 'D' || section_ == 'E' || section_ == 'S' || section_ == 'T') {
    // Sections E and S both become subtotal rows; any section other than D, E, S, T or H is
    // ignored.
    const RowKind kind = section_ == 'D' ? RowKind::Detail : section_ == 'T' ? RowKind::Total : RowKind::Subtotal;
    const std::pair<int, int> at{page_, y};
    if (detail_.empty() || detail_.back().at != at || detail_.back().kind != kind) detail_.push_back({at, kind, {}});
    detail_.back().line.push_back({x, std::string(text)});
  } else if (section_ == 'H' && page_ == 1) {
    firstHeader_[y].push_back({x, std::string(text)});
  }
}

TableRow TableCollector::row(const Line& line) {
  Line sorted = line;
  // stable_sort keeps texts drawn at the same x in the order they were drawn.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  TableRow out;
  for (auto& [x, t] : sorted) out.push_back(std::move(t));
  return out;
}

TableRow TableCollector::header() const {
  if (firstHeader_.empty()) return {};
  return row(firstHeader_.rbegin()->second);
}

std::vector<TableRow> TableCollector::rows() const {
  std::vector<TableRow> out;
  for (const Printed& p : detail_) out.push_back(row(p.line));
  return out;
}

std::vector<RowKind> TableCollector::kinds() const {
  std::vector<RowKind> out;
  for (const Printed& p : detail_) out.push_back(p.kind);
  return out;
}

std::string csvText(const TableRow& header, const std::vector<TableRow>& rows) {
  std::string out;
  auto put = [&](const TableRow& r) {
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (i) out += ',';
      // Each field is converted to UTF-8 first. If it holds a comma, quote, CR or LF, it is quoted
      // with inner quotes doubled, so a,"b becomes "a,""b".
      std::string f = toUtf8Lossy(r[i]);
      if (f.find_first_of(",\"\r\n") != std::string::npos) {
        std::string q = "\"";
        for (char c : f) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        f = q + "\"";
      }
      out += f;
    }
    out += "\r\n";
  };
  put(header);
  for (const TableRow& r : rows) put(r);
  return out;
}

std::string csvText(const TableRow& header, const std::vector<TableRow>& rows, const std::vector<RowKind>& kinds) {
  TableRow h{"row"};
  h.insert(h.end(), header.begin(), header.end());
  std::vector<TableRow> marked;
  marked.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A row beyond the end of kinds counts as a detail line.
    TableRow r{rowKindName(i < kinds.size() ? kinds[i] : RowKind::Detail)};
    r.insert(r.end(), rows[i].begin(), rows[i].end());
    marked.push_back(std::move(r));
  }
  return csvText(h, marked);
}

}  // namespace kelvo::reports
