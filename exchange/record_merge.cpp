#include "exchange/record_merge.h"

#include <exception>
#include <filesystem>
#include <stdexcept>

#include "core/text.h"
#include "exchange/quiet_open.h"
#include "shell/passwords.h"
#include "storage/table_access.h"
#include "storage/table_defs.h"
#include "storage/work_areas.h"

namespace kelvo::exchange {

namespace {

namespace fs = std::filesystem;

// The index that finds a type's merge key: WData's second (weigh-in date, time, ticket),
// the first of every other table.
int mergeOrder(int type) { return type == 1 ? 2 : 1; }

bool sameStored(WorkArea& a, const DbfField& f, const Value& wire) {
  Value stored;
  a.readField(f.name, stored);
  if (wire.isText() && stored.isText()) return padRight(wire.asText(), static_cast<std::size_t>(f.width)) == stored.asText();
  if (wire.isNumber() && stored.isNumber()) return formatNumber(wire.num(), f.width, f.decimals) == formatNumber(stored.num(), f.width, f.decimals);
  return wire == stored;
}

// The audit entry with this key whose every field equals the received one; the area is
// left on it when there is one.
bool findIdentical(WorkArea& a, const TransferRecord& r, const std::string& key) {
  const RecordLayout& l = recordLayout(r.type);
  for (bool found = a.seek(key, false); found && !a.eof() && a.currentKey(static_cast<std::size_t>(a.order() - 1)) == key;
       a.skip(1)) {
    bool same = true;
    for (std::size_t i = 0; i < l.fields.size() && same; ++i) {
      int at = a.fieldIndex(l.fields[i].name);
      if (at < 0 || !r.values[i]) continue;
      same = sameStored(a, a.table().fields()[static_cast<std::size_t>(at)], *r.values[i]);
    }
    if (same) return true;
  }
  return false;
}

// Fields a receiver does not take from a sender: the ticket counters of a weighing type it
// already has (its own numbering goes on; a type new here starts from the sender's, so its
// numbers are not used twice), and every user's password, which never travels. Rights do:
// a user's TRUSTEE is the sender's.
bool skipped(int type, std::string_view field, bool existed) {
  if (type == 5) return existed && (field == "QIN" || field == "QOUT");
  if (type == 8) return field == "PASS_W";
  return false;
}

}  // namespace

RecordMerge::RecordMerge(Runtime& rt) : rt_(rt), unwinding_(std::uncaught_exceptions()) {}

RecordMerge::~RecordMerge() {
  if (std::uncaught_exceptions() > unwinding_) {
    // Left by an error: a merge it interrupted is given up, not committed by the close.
    WorkAreas& w = workAreas(rt_);
    for (int& n : area_) {
      if (n) w.area(n).abandon();
      n = 0;
    }
    return;
  }
  closeLogging(rt_, [this] { close(); });
}

void RecordMerge::close() {
  WorkAreas& w = workAreas(rt_);
  std::exception_ptr first;
  for (int& n : area_) {
    int m = n;
    n = 0;
    if (!m) continue;
    try {
      w.area(m).close();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

bool RecordMerge::open(std::string_view selection, std::string* failed) {
  CallFrame frame(rt_, "KEEPDATA");
  close();
  for (int type = 1; type <= kRecordTypes; ++type) {
    if (selection.size() < static_cast<std::size_t>(type) || selection[static_cast<std::size_t>(type - 1)] != '1')
      continue;
    const RecordLayout& l = recordLayout(type);
    const TableDef* def = findTable(l.table);
    int n = openQuietly(rt_, *def, mergeOrder(type));
    if (n == 0) {
      if (failed) *failed = def->file + ".DBF";
      close();
      return false;
    }
    area_[static_cast<std::size_t>(type)] = n;
  }
  return true;
}

MergeResult RecordMerge::mergeRecord(const TransferRecord& r) {
  CallFrame frame(rt_, "KEEPDATA");
  int n = r.type >= 1 && r.type <= kRecordTypes ? area_[static_cast<std::size_t>(r.type)] : 0;
  if (!n) throw std::logic_error("KEEPDATA: the table of type " + std::to_string(r.type) + " is not open");
  WorkAreas& w = workAreas(rt_);
  w.select(n);
  WorkArea& a = w.current();
  const RecordLayout& l = recordLayout(r.type);
  MergeResult out;
  // Weighing-type codes name ticket layouts, report codes definition files, user codes
  // work tables: a code that cannot be a file name in the table directory is refused
  // before anything is looked up or locked.
  if ((iequals(l.table, "Cartype") || iequals(l.table, "Replist") || iequals(l.table, "Userlist")) &&
      !codeIsFileSafe(rtrimBlanks(r.key))) {
    out.refused = true;
    return out;
  }

  std::string key = padRight(r.key, static_cast<std::size_t>(a.indexes()[static_cast<std::size_t>(a.order() - 1)].keySize));
  bool found = r.type == 2 ? findIdentical(a, r, key) : a.seek(key, false);
  if (found) {
    if (!REC_LOCK(rt_, kLockWait)) return out;
  } else {
    if (!ADD_REC(rt_, kLockWait)) return out;
    out.added = true;
  }
  if (a.deleted()) {
    a.setDeleted(false);
    out.undeleted = true;
  }
  for (std::size_t i = 0; i < l.fields.size(); ++i) {
    const WireField& f = l.fields[i];
    int at = a.fieldIndex(f.name);
    if (at < 0 || skipped(r.type, f.name, !out.added)) continue;
    const DbfField& column = a.table().fields()[static_cast<std::size_t>(at)];
    if (!r.values[i] ||
        (r.values[i]->isNumber() && formatNumber(r.values[i]->num(), column.width, column.decimals).find('*') != std::string::npos)) {
      out.kept.push_back(f.name);
      continue;
    }
    a.setField(at, *r.values[i]);
  }
  if (r.type == 8 && !a.deleted() && storedPasswordForm(a.field("PASS_W").asText()) == StoredPassword::Blank)
    out.withoutPassword = true;
  a.commit();
  a.unlockAll();
  out.stored = true;
  return out;
}

}  // namespace kelvo::exchange
