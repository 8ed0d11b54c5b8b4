#include "reports/table_form.h"

#include <algorithm>

#include "core/cp874.h"

namespace kelvo::reports {

void TableCollector::text(int y, int x, std::string_view text, int, TextAlign) {
  if (section_ == 'D') {
    const std::pair<int, int> at{page_, y};
    if (detail_.empty() || detail_.back().first != at) detail_.push_back({at, {}});
    detail_.back().second.push_back({x, std::string(text)});
  } else if (section_ == 'H' && page_ == 1) {
    firstHeader_[y].push_back({x, std::string(text)});
  }
}

TableRow TableCollector::row(const Line& line) {
  Line sorted = line;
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
  for (const auto& [at, line] : detail_) out.push_back(row(line));
  return out;
}

std::string csvText(const TableRow& header, const std::vector<TableRow>& rows) {
  std::string out;
  auto put = [&](const TableRow& r) {
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (i) out += ',';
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

}  // namespace kelvo::reports
