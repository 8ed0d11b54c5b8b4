#include "storage/work_areas.h"

#include <cstdio>
#include <exception>

#include "storage/storage_error.h"

#include "core/text.h"

namespace kelvo {

WorkAreas::WorkAreas(Runtime& rt) : rt_(rt) { rt_.attachData(this); }

WorkAreas::~WorkAreas() {
  for (auto& a : areas_) {
    if (!a) continue;
    try {
      a->close();
    } catch (...) {
      // Closing the descriptors below still releases every lock.
    }
  }
  rt_.attachData(nullptr);
}

WorkArea& WorkAreas::area(int n) {
  if (n < 1 || n > kMaxAreas) {
    rt_.fail(storageError(gencode::kBound, storagecode::kAreaNumber,
                          "Work area number out of range: " + std::to_string(n)));
  }
  auto& slot = areas_[static_cast<std::size_t>(n)];
  if (!slot) slot = std::make_unique<WorkArea>(*this, rt_, n);
  return *slot;
}

int WorkAreas::lowestFree() {
  for (int n = 1; n <= kMaxAreas; ++n)
    if (!areas_[static_cast<std::size_t>(n)] || !areas_[static_cast<std::size_t>(n)]->used()) return n;
  rt_.fail(storageError(gencode::kBound, storagecode::kAreaNumber, "No free work area"));
}

void WorkAreas::select(int n) {
  if (n == 0) n = lowestFree();
  area(n);  // checks the range
  current_ = n;
}

WorkArea* WorkAreas::find(std::string_view alias) {
  if (alias.empty()) return nullptr;
  for (auto& a : areas_)
    if (a && a->used() && iequals(a->alias(), alias)) return a.get();
  return nullptr;
}

bool WorkAreas::select(std::string_view alias) {
  WorkArea* a = find(alias);
  if (!a) return false;
  current_ = a->number();
  return true;
}

void WorkAreas::closeAll() {
  std::exception_ptr first;
  for (auto& a : areas_) {
    if (!a) continue;
    try {
      a->close();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  current_ = 1;
  if (first) std::rethrow_exception(first);
}

void WorkAreas::abandonAll() noexcept {
  for (auto& a : areas_)
    if (a) a->abandon();
  current_ = 1;
}

void WorkAreas::unlockAll() {
  for (auto& a : areas_)
    if (a && a->used()) a->unlockAll();
}

void WorkAreas::commitAll() {
  for (auto& a : areas_)
    if (a && a->used()) a->commit();
}

bool WorkAreas::currentField(std::string_view name, Value& out) {
  WorkArea* a = areas_[static_cast<std::size_t>(current_)].get();
  return a && a->used() && a->readField(name, out);
}

bool WorkAreas::aliasField(std::string_view alias, std::string_view name, Value& out) {
  WorkArea* a = find(alias);
  return a && a->readField(name, out);
}

int WorkAreas::areaOf(std::string_view alias) {
  WorkArea* a = find(alias);
  return a ? a->number() : 0;
}

std::string WorkAreas::currentAlias() {
  WorkArea* a = areas_[static_cast<std::size_t>(current_)].get();
  return a && a->used() ? a->alias() : std::string();
}

namespace {
WorkArea* usedArea(std::array<std::unique_ptr<WorkArea>, WorkAreas::kMaxAreas + 1>& areas, int n) {
  WorkArea* a = areas[static_cast<std::size_t>(n)].get();
  return a && a->used() ? a : nullptr;
}
}  // namespace

bool WorkAreas::deleted() {
  WorkArea* a = usedArea(areas_, current_);
  return a && a->deleted();
}
bool WorkAreas::eof() {
  WorkArea* a = usedArea(areas_, current_);
  return !a || a->eof();
}
bool WorkAreas::bof() {
  WorkArea* a = usedArea(areas_, current_);
  return !a || a->bof();
}
bool WorkAreas::found() {
  WorkArea* a = usedArea(areas_, current_);
  return a && a->found();
}
long WorkAreas::recno() {
  WorkArea* a = usedArea(areas_, current_);
  return a ? static_cast<long>(a->recno()) : 0;
}
long WorkAreas::reccount() {
  WorkArea* a = usedArea(areas_, current_);
  return a ? static_cast<long>(a->reccount()) : 0;
}

std::vector<WorkAreaReport> WorkAreas::reportAreas() {
  std::vector<WorkAreaReport> out;
  for (int n = 1; n <= kMaxAreas; ++n) {
    WorkArea* a = usedArea(areas_, n);
    if (!a) continue;
    WorkAreaReport r;
    r.area = n;
    r.selected = n == current_;
    r.alias = a->alias();
    r.driver = "DBFNTX";
    r.recno = a->recno();
    r.reccount = a->table().recordCount();  // as last read: the report must not touch the disk
    r.bof = a->bof();
    r.eof = a->eof();
    for (std::size_t i = 0; i < a->indexes().size(); ++i) {
      const AttachedIndex& ix = a->indexes()[i];
      r.indexes.push_back({ix.keyText, ix.file->path().stem().string(), static_cast<int>(i + 1) == a->order()});
    }
    for (const auto& rel : a->relations()) {
      WorkArea* child = usedArea(areas_, rel.child);
      r.relations.push_back({rel.expression, child ? child->alias() : std::string()});
    }
    out.push_back(std::move(r));
  }
  return out;
}

void logUnreported(Runtime& rt, const ErrorDescription& d) {
  constexpr std::size_t kKept = 16;
  std::string line = errorMessage(d);
  if (!d.fileName.empty() && line.find(d.fileName) == std::string::npos) line += " (" + d.fileName + ")";
  std::fprintf(stderr, "kelvo: not reported while another error was on its way: %s\n", line.c_str());
  std::vector<std::string>& kept = rt.component<UnreportedErrors>().lines;
  if (kept.size() == kKept) kept.erase(kept.begin());
  kept.push_back(std::move(line));
}

void closeLogging(Runtime& rt, const std::function<void()>& close) noexcept {
  try {
    close();
  } catch (const RuntimeError& e) {
    logUnreported(rt, e.description());
  } catch (const std::exception& e) {
    logUnreported(rt, ErrorDescription{.subsystem = "TABLE", .description = e.what()});
  } catch (...) {
    logUnreported(rt, ErrorDescription{.subsystem = "TABLE", .description = "closing failed"});
  }
}

ClosingAreas::ClosingAreas(Runtime& rt, Scope scope)
    : rt_(rt), scope_(scope), saved_(workAreas(rt).currentArea()), unwinding_(std::uncaught_exceptions()) {}

void ClosingAreas::close() {
  done_ = true;
  WorkAreas& w = workAreas(rt_);
  if (scope_ == Scope::All) {
    w.closeAll();
    return;
  }
  int n = area_;
  area_ = 0;
  try {
    if (n) w.area(n).close();
  } catch (...) {
    w.select(saved_);
    throw;
  }
  w.select(saved_);
}

ClosingAreas::~ClosingAreas() {
  if (done_) return;
  WorkAreas& w = workAreas(rt_);
  if (std::uncaught_exceptions() > unwinding_) {
    if (scope_ == Scope::All) {
      w.abandonAll();
    } else {
      if (area_) w.area(area_).abandon();
      w.select(saved_);
    }
    return;
  }
  closeLogging(rt_, [this] { close(); });
}

}  // namespace kelvo
