// How the value of an index's key expression becomes the bytes the index stores: the one
// key codec of the table engine (index upkeep, index builds and seeks all go through it).
//
// Text is padded with blanks (or cut) to the key size; a number is formatted right-aligned
// in the key's width and decimals; a date is its YYYYMMDD text and a logical "T" or "F",
// both padded with blanks to the key size like text.
#pragma once

#include <optional>
#include <string>

#include "core/value.h"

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

}  // namespace kelvo
