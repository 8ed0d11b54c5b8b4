// Expressions read from files (an index's key, a ticket script, a report definition, the
// export definition) run read-only: while a StoredExpressionScope is alive, they may read
// tables and move through them, but a function registered as changing tables
// (FunctionRegistry::addTableChanging: FIELDPUT, ADD_REC, DBCOMMIT, DBCLOSEAREA...)
// refuses with an error naming the file, and the line when one is given. Any other error
// raised without a file of its own while the scope is alive names the file too, so a wrong
// key in an index says which index.
//
// A definition (StoredUse::Definition: a ticket script, a report definition, the export)
// may also open tables, for reading only: the functions registered with
// FunctionRegistry::addTableOpening (NET_USE, OPEN, FIL_LOCK, REC_LOCK) run their read-only
// form there. An index key (StoredUse::IndexKey) may open nothing: it is computed while the
// program holds its tables half-way through an operation.
//
//   StoredExpressionScope stored(rt, ntxPath.string(), 0, StoredUse::IndexKey);
//   Value key = block->eval(rt, {});
//
// Scopes nest (the innermost names the file and says what is allowed); a script walking its
// lines calls setLine. The outermost scope gives the program back the work area that was
// current when it began, whatever the expressions selected or opened meanwhile, so a
// definition never leaves the program reading fields from another table.
// The program's own C++ code is not affected: only calls made by expressions are refused.
// Costs a few pointer writes, and two calls on the outermost scope.
#pragma once

#include <string>
#include <string_view>

namespace kelvo {

class Runtime;

enum class StoredUse { Definition, IndexKey };

class StoredExpressionScope {
 public:
  StoredExpressionScope(Runtime& rt, std::string file, int line = 0, StoredUse use = StoredUse::Definition);
  ~StoredExpressionScope();
  StoredExpressionScope(const StoredExpressionScope&) = delete;
  StoredExpressionScope& operator=(const StoredExpressionScope&) = delete;

  void setLine(int line) { line_ = line; }
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  StoredUse use() const { return use_; }
  // "TICKET.TXT" or "TICKET.TXT line 12", as errors name the place.
  std::string where() const;

 private:
  Runtime& rt_;
  const StoredExpressionScope* outer_;
  std::string file_;
  int line_;
  StoredUse use_;
  int area_ = 0;  // the current work area when the outermost scope began
};

}  // namespace kelvo
