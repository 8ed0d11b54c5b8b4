// One workstation's shared state: public variables, the clock, the functions expressions
// may call, the error handler, the open tables (through DataContext), the user-interface
// services, and the call-frame record the error report lists. Every operation receives it
// by reference; nothing of it is global, so a test can run two workstations side by side.
#pragma once

#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/clock.h"
#include "core/data_context.h"
#include "core/env.h"
#include "core/error.h"
#include "core/expression_compiler.h"
#include "core/functions.h"
#include "core/paths.h"
#include "core/services.h"
#include "core/stored_expression.h"
#include "core/variables.h"

namespace kelvo {

// The platform a Runtime talks to. Non-owning: whoever builds the Runtime keeps these alive.
struct Platform {
  Clock* clock = nullptr;
  MessageService* messages = nullptr;
  ErrorDialog* errorDialog = nullptr;
  ProgramLauncher* launcher = nullptr;
};

// A light record of one active operation; see CallFrame.
struct ActiveFrame {
  const char* file;
  std::string_view operation;
  int line;
};

class Runtime {
 public:
  explicit Runtime(Platform platform);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Variables& vars() { return vars_; }
  // The platform's services; a service the platform left out is a programming error
  // (std::logic_error), except the clock, which defaults to the system clock.
  Clock& clock() { return platform_.clock ? *platform_.clock : systemClock_; }
  MessageService& messages();
  ErrorDialog& errorDialog();
  ProgramLauncher& launcher();
  // For a launcher that itself needs the workstation (it reads the site's settings).
  void attachLauncher(ProgramLauncher* l) { platform_.launcher = l; }
  FunctionRegistry& functions() { return functions_; }
  // The file layer the tables and indexes go through: the system calls unless a test put a
  // fault-injecting one in its place (non-owning).
  Env& env() { return env_ ? *env_ : Env::system(); }
  void attachEnv(Env* env) { env_ = env; }
  PathResolver& paths() { return paths_; }

  // The open tables. A table engine attaches its work areas here; until then NoTables.
  DataContext& data() { return *data_; }
  void attachData(DataContext* data) { data_ = data ? data : &noTables_; }

  // The expression language. Until one is attached, compile() throws std::logic_error.
  ExpressionCompiler& compiler();
  void attachCompiler(ExpressionCompiler* c) { compiler_ = c; }
  // Evaluates an expression text through the attached compiler.
  Value eval(std::string_view text) { return compiler().compile(text)->eval(*this, {}); }

  // The handler of run-time errors. Until one is installed, quiet errors get their quiet
  // answers and every other error is thrown as RuntimeError.
  ErrorHandler& errors() { return *handler_; }
  void installErrorHandler(std::unique_ptr<ErrorHandler> h);

  // Hands an error to the handler and returns its answer (may throw ProgramExit, or
  // RuntimeError when no full handler is installed).
  // An error without a file, raised while a stored expression runs, names that expression's
  // file (see StoredExpressionScope).
  ErrorAnswer raise(const ErrorDescription& d);
  // For errors that allow no answer: hands it to the handler, and when the handler returns
  // all the same, throws it as RuntimeError. Never returns.
  [[noreturn]] void fail(const ErrorDescription& d);

  // The innermost expression read from a file that is running now, or nullptr: table-
  // changing functions refuse while there is one (see StoredExpressionScope).
  const StoredExpressionScope* storedExpression() const { return storedExpression_; }

  // The table-access failure flag: set by the handler when an open or append was refused
  // because another workstation holds the table; read by the retry loops.
  bool netError() const { return netError_; }
  void setNetError(bool on) { netError_ = on; }

  // True once the main window's event loop runs (the error dialog's Retry depends on it).
  bool eventLoopRunning() const { return eventLoopRunning_; }
  void setEventLoopRunning(bool on) { eventLoopRunning_ = on; }

  // Active operations, outermost first.
  const std::vector<ActiveFrame>& frames() const { return frames_; }

  Clock::TimePoint startTime() const { return start_; }

  // Per-workstation state of a subsystem (the table engine's work areas, the devices),
  // made on first use and owned here. T must be constructible from Runtime&.
  template <class T>
  T& component() {
    auto it = components_.find(std::type_index(typeid(T)));
    if (it == components_.end()) {
      auto holder = std::make_unique<Holder<T>>(*this);
      T& ref = holder->value;
      components_.emplace(std::type_index(typeid(T)), std::move(holder));
      order_.push_back(std::type_index(typeid(T)));
      return ref;
    }
    return static_cast<Holder<T>*>(it->second.get())->value;
  }

 private:
  Env* env_ = nullptr;
  friend class CallFrame;
  friend class StoredExpressionScope;
  ErrorDescription placed(const ErrorDescription& d) const;
  struct HolderBase {
    virtual ~HolderBase() = default;
  };
  template <class T>
  struct Holder final : HolderBase {
    explicit Holder(Runtime& rt) : value(rt) {}
    T value;
  };

  Platform platform_;
  SystemClock systemClock_;
  Variables vars_;
  FunctionRegistry functions_;
  PathResolver paths_;
  NoTables noTables_;
  DataContext* data_ = &noTables_;
  ExpressionCompiler* compiler_ = nullptr;
  std::unique_ptr<ErrorHandler> handler_;
  bool netError_ = false;
  bool eventLoopRunning_ = false;
  std::vector<ActiveFrame> frames_;
  const StoredExpressionScope* storedExpression_ = nullptr;
  Clock::TimePoint start_;
  std::unordered_map<std::type_index, std::unique_ptr<HolderBase>> components_;
  std::vector<std::type_index> order_;  // destroyed in reverse order of creation
};

// Marks an operation as active for the length of a scope, so that an error report can say
// where it was raised: CallFrame frame(rt, "NET_USE"). Costs a vector push and pop.
class CallFrame {
 public:
  CallFrame(Runtime& rt, std::string_view operation, std::source_location at = std::source_location::current())
      : rt_(rt) {
    rt_.frames_.push_back({at.file_name(), operation, static_cast<int>(at.line())});
  }
  ~CallFrame() { rt_.frames_.pop_back(); }
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

 private:
  Runtime& rt_;
};

// The handler a Runtime starts with, and the one tools and tests use: division by zero
// gives 0, an open or append refused by another workstation sets the failure flag, and
// every other error is thrown as RuntimeError.
class BasicErrorHandler final : public ErrorHandler {
 public:
  explicit BasicErrorHandler(Runtime& rt) : rt_(rt) {}
  ErrorAnswer handle(const ErrorDescription& d) override;

 private:
  Runtime& rt_;
};

// The quiet answers shared by every handler: a value when `d` is answered quietly (and the
// failure flag set where it says so), nullopt when the error must be reported.
std::optional<ErrorAnswer> quietAnswer(Runtime& rt, const ErrorDescription& d);

}  // namespace kelvo
