// One column of a DBF table and the conversion between its stored bytes and a Value:
// text blank-padded to the width, numbers right-aligned with their decimals (too wide gives
// asterisks, which read back as 0), dates as yyyymmdd or blanks, logicals as T/F/?.
// Conversions work in place on a record buffer and allocate only for the Value they return.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"

namespace kelvo {

struct DbfField {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';   // 'C', 'N', 'D', 'L' ('F' reads as 'N')
  int width = 1;
  int decimals = 0;
  int offset = 0;  // byte offset inside the record, after the deletion flag (set by the table)
};

// A field list for creating a table: {"CODE", 'C', 10}, {"PRICE", 'N', 12, 4}.
using FieldList = std::vector<DbfField>;

// The value a field holds in `rec` (the whole record, deletion flag at 0).
Value readField(const DbfField& f, const char* rec);
// Reads into `out`, reusing its text storage when it already holds text.
void readFieldInto(const DbfField& f, const char* rec, Value& out);
// The value of the field at the end position: blank text, zero, the empty date, false.
Value blankFieldValue(const DbfField& f);
// Stores `v` into `rec`. False when the value's type does not suit the field (the caller
// raises the data-type error, naming the table).
bool writeField(const DbfField& f, char* rec, const Value& v);

// Why a field list cannot make a table ("" when it can): names, types, widths, decimals.
std::string checkFieldList(const FieldList& fields);

}  // namespace kelvo
