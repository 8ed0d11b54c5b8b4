// A small in-memory stand-in for the table engine's work areas: a few aliases, each with
// one current record of named fields, for the tests and benchmarks of the expression
// language. Field values carry the field's width and decimals as the engine's do.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_context.h"
#include "core/text.h"

namespace kelvo::test {

class FakeTables final : public DataContext {
 public:
  struct Area {
    std::string alias;
    std::vector<std::pair<std::string, Value>> fields;  // upper-case names
    bool deleted = false;
    long recno = 1;
  };

  // Opens `alias` in the next work area and makes it current.
  Area& open(std::string alias) {
    areas_.push_back(Area{upperAscii(alias), {}});
    current_ = static_cast<int>(areas_.size());
    return areas_.back();
  }
  void select(int area) { current_ = area; }

  bool currentField(std::string_view name, Value& out) override {
    return current_ >= 1 && current_ <= static_cast<int>(areas_.size()) && read(areas_[current_ - 1], name, out);
  }
  bool aliasField(std::string_view alias, std::string_view name, Value& out) override {
    int a = areaOf(alias);
    return a > 0 && read(areas_[a - 1], name, out);
  }
  int areaOf(std::string_view alias) override {
    for (std::size_t i = 0; i < areas_.size(); ++i)
      if (iequals(areas_[i].alias, alias)) return static_cast<int>(i + 1);
    return 0;
  }
  int currentArea() override { return current_; }
  void selectArea(int n) noexcept override { current_ = n; }
  std::string currentAlias() override { return current_ >= 1 ? areas_[current_ - 1].alias : std::string(); }
  bool deleted() override { return current_ >= 1 && areas_[current_ - 1].deleted; }
  bool eof() override { return current_ < 1; }
  bool bof() override { return current_ < 1; }
  bool found() override { return current_ >= 1; }
  long recno() override { return current_ >= 1 ? areas_[current_ - 1].recno : 0; }
  long reccount() override { return current_ >= 1 ? 1 : 0; }

 private:
  static bool read(const Area& a, std::string_view name, Value& out) {
    for (const auto& [n, v] : a.fields) {
      if (iequals(n, name)) {
        // Reuse the caller's text storage as the engine does.
        if (v.isText() && out.isText()) out.asText().assign(v.asText());
        else out = v;
        return true;
      }
    }
    return false;
  }
  std::vector<Area> areas_;
  int current_ = 0;
};

}  // namespace kelvo::test
