// How the value of an index's key expression becomes the bytes the index stores: the one
// key codec of the table engine (index upkeep, index builds and seeks all go through it).
//
// Text is padded with blanks (or cut) to the key size; a number is formatted right-aligned
// in the key's width and decimals; a date is its YYYYMMDD text and a logical "T" or "F",
// both padded with blanks to the key size like text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"
#include "storage/dbf_field.h"

namespace kelvo {

struct KeyShape {
  int size = 0;
  int decimals = 0;
};

// The shape a key takes in an index, from the value its expression gives on a blank record:
// text its length, a number its width and decimals, a date 8, a logical 1; size 0 for a
// value of any other type (no key can be made of it).
KeyShape keyShapeOf(const Value& v);

// `v` as the key bytes of an index of `shape`; nullopt for a value of another type than
// text, number, date or logical.
std::optional<std::string> encodeKey(const Value& v, KeyShape shape);

// A key expression that only joins character fields and DTOS() of date fields
// ("STAT+TRUCK", "DTOS(DAYIN)+TMIN+TICKET1"), taken straight from a record's bytes: the
// key evaluating it would give, without the evaluator, which costs most of an index build.
class RecordKey {
 public:
  // Nothing when `keyText` is not of that form over `fields` (any other function, operator,
  // field type or name): the caller evaluates the expression then.
  static std::optional<RecordKey> of(std::string_view keyText, const std::vector<DbfField>& fields);

  std::size_t size() const { return size_; }
  // The key of `rec` (the whole record, deletion flag at 0) into `out`.
  void extract(const char* rec, std::string& out);

 private:
  struct Part {
    int offset = 0, width = 0;
    bool date = false;
    std::string lastRaw, lastKey;  // a date's bytes as last read, and its DTOS() text
  };
  std::vector<Part> parts_;
  std::size_t size_ = 0;
};

}  // namespace kelvo
