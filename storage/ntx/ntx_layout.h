// The bytes of an NTX index file: the header page and the tree pages (docs/formats.md).
// Pure encoding and decoding with the checks that keep a damaged page from being trusted;
// no file access here. Decoding a page allocates one string per key, so the hot paths of
// navigation read pages in place through NtxPageView instead.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/little_endian.h"
#include "storage/ntx/ntx_file.h"

namespace kelvo::ntx {

inline constexpr std::uint32_t kPageSize = 1024;
inline constexpr std::uint16_t kSignature = 6;     // the layout we write
inline constexpr std::uint16_t kOldSignature = 3;  // same layout, older writers
inline constexpr std::size_t kExpressionOffset = 22;
inline constexpr std::size_t kExpressionSize = 256;
inline constexpr std::size_t kUniqueOffset = 278;
inline constexpr int kMaxKeySize = 250;
// Deeper than any real tree (a page holds at least two items); a longer descent means the
// child pointers loop.
inline constexpr int kMaxDepth = 40;

using le::get16;
using le::get32;
using le::put16;
using le::put32;

// Items per page for a key size: the count, maxItems + 1 offsets and maxItems + 1 items
// (the extra one carries the rightmost child) must fit in a page.
std::uint16_t maxItemsFor(int keySize);

NtxHeader makeHeader(std::string_view keyExpression, int keySize, int decimals, bool unique);
void encodeHeader(const NtxHeader& h, std::uint8_t* page);
NtxHeader decodeHeader(const std::uint8_t* page);
// The fault of a header read from a file of `fileSize` bytes; empty when it can be used.
std::string headerFault(const NtxHeader& h, std::uint64_t fileSize);

// Keys compare as unsigned bytes (code page 874 order); ties by record number.
inline int compareEntry(const std::uint8_t* key, std::uint32_t recno, std::string_view otherKey,
                        std::uint32_t otherRecno) {
  int c = std::memcmp(key, otherKey.data(), otherKey.size());
  if (c != 0) return c;
  return recno < otherRecno ? -1 : (recno > otherRecno ? 1 : 0);
}

// One page read in place. Valid only while the bytes it points to live.
class NtxPageView {
 public:
  NtxPageView(const std::uint8_t* bytes, std::uint16_t keySize) : p_(bytes), keySize_(keySize) {}
  int count() const { return get16(p_); }
  const std::uint8_t* item(int i) const { return p_ + get16(p_ + 2 + 2 * i); }
  // Child left of item i; i == count() gives the rightmost child. 0 in a leaf.
  std::uint32_t child(int i) const { return get32(item(i)); }
  std::uint32_t recno(int i) const { return get32(item(i) + 4); }
  const std::uint8_t* keyBytes(int i) const { return item(i) + 8; }
  std::string_view key(int i) const { return {reinterpret_cast<const char*>(keyBytes(i)), keySize_}; }
  bool leaf() const { return child(0) == 0; }

 private:
  const std::uint8_t* p_;
  std::uint16_t keySize_;
};

// The fault of a tree page's frame (item count, item offsets); empty when sound. Child
// pointers are checked where they are followed.
std::string pageFault(const std::uint8_t* page, const NtxHeader& h);

struct NtxItem {
  std::uint32_t child = 0;
  std::uint32_t recno = 0;
  std::string key;
};

// A page taken apart for changing it.
struct NtxNode {
  std::uint32_t offset = 0;
  std::vector<NtxItem> items;
  std::uint32_t right = 0;  // rightmost child
  std::uint32_t childAt(std::size_t i) const { return i < items.size() ? items[i].child : right; }
};

NtxNode decodeNode(const std::uint8_t* page, std::uint32_t offset, const NtxHeader& h);
// Writes the node with its items in order, every offset slot filled.
void encodeNode(const NtxNode& n, const NtxHeader& h, std::uint8_t* page);

}  // namespace kelvo::ntx
