// Expressions read from files (an index's key, a ticket script, a report definition, the
// export definition) run read-only: while a StoredExpressionScope is alive, they may read
// tables and move through them, but a function registered as changing tables
// (FunctionRegistry::addTableChanging: FIELDPUT, ADD_REC, REC_LOCK, OPEN, DBCOMMIT...)
// refuses with an error naming the file, and the line when one is given. Any other error
// raised without a file of its own while the scope is alive names the file too, so a wrong
// key in an index says which index.
//
//   StoredExpressionScope stored(rt, ntxPath.string());
//   Value key = block->eval(rt, {});
//
// Scopes nest (the innermost names the file); a script walking its lines calls setLine.
// The program's own C++ code is not affected: only calls made by expressions are refused.
// Costs two pointer writes.
#pragma once

#include <string>
#include <string_view>

namespace kelvo {

class Runtime;

class StoredExpressionScope {
 public:
  StoredExpressionScope(Runtime& rt, std::string file, int line = 0);
  ~StoredExpressionScope();
  StoredExpressionScope(const StoredExpressionScope&) = delete;
  StoredExpressionScope& operator=(const StoredExpressionScope&) = delete;

  void setLine(int line) { line_ = line; }
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  // "TICKET.TXT" or "TICKET.TXT line 12", as errors name the place.
  std::string where() const;

 private:
  Runtime& rt_;
  const StoredExpressionScope* outer_;
  std::string file_;
  int line_;
};

}  // namespace kelvo
