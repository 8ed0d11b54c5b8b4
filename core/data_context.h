// What the expression language needs of the open tables of a workstation: fields by name
// in the current work area or by alias, and the state functions (DELETED(), EOF(), RECNO()...).
// The table engine's work areas implement it; with no table engine attached every name
// falls through to the variables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"

namespace kelvo {

// One open table as the error report's "DataBases in use" section lists it.
struct WorkAreaReport {
  int area = 0;
  bool selected = false;
  std::string alias;
  std::string driver;
  long recno = 0;
  long reccount = 0;
  bool bof = false;
  bool eof = false;
  struct Index {
    std::string key;
    std::string name;
    bool controlling = false;
  };
  std::vector<Index> indexes;
  struct Relation {
    std::string expression;
    std::string target;
  };
  std::vector<Relation> relations;
};

class DataContext {
 public:
  virtual ~DataContext() = default;
  // Reads field `name` of the current work area into `out`, reusing its storage. False when
  // no table is open there or it has no such field.
  virtual bool currentField(std::string_view name, Value& out) = 0;
  // Reads field `name` of the table open under `alias` (case-insensitive). False when that
  // alias is not open or its table has no such field; areaOf() tells which.
  virtual bool aliasField(std::string_view alias, std::string_view name, Value& out) = 0;
  // Work-area number of an alias, 0 when not open.
  virtual int areaOf(std::string_view alias) = 0;
  virtual int currentArea() = 0;
  // Makes area `n` current again (one currentArea() gave); never throws.
  virtual void selectArea(int n) noexcept = 0;
  virtual std::string currentAlias() = 0;  // "" when the current area is free
  virtual bool deleted() = 0;
  virtual bool eof() = 0;
  virtual bool bof() = 0;
  virtual bool found() = 0;
  virtual long recno() = 0;
  virtual long reccount() = 0;
  // Every open table in work-area order, for the error report.
  virtual std::vector<WorkAreaReport> reportAreas() { return {}; }
};

// No tables: every field look-up fails, the state functions read as at an empty area.
class NoTables final : public DataContext {
 public:
  bool currentField(std::string_view, Value&) override { return false; }
  bool aliasField(std::string_view, std::string_view, Value&) override { return false; }
  int areaOf(std::string_view) override { return 0; }
  int currentArea() override { return 1; }
  void selectArea(int) noexcept override {}
  std::string currentAlias() override { return {}; }
  bool deleted() override { return false; }
  bool eof() override { return true; }
  bool bof() override { return true; }
  bool found() override { return false; }
  long recno() override { return 0; }
  long reccount() override { return 0; }
};

}  // namespace kelvo
