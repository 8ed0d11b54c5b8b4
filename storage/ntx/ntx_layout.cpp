/*
 * Converts an NTX index's header page and tree pages between fixed 1024-byte little-endian buffers
 * and the NtxHeader and NtxNode structures, and checks a decoded header or page frame before it is
 * used. makeHeader derives the per-page sizes from the key size. encodeHeader and decodeHeader map
 * fields to fixed offsets. headerFault and pageFault return an empty string when sound. decodeNode
 * and encodeNode turn a page into an editable node and back.
 */
#include "storage/ntx/ntx_layout.h"

#include <algorithm>

namespace kelvo::ntx {

// Each slot costs a 2-byte offset plus an item of keySize + 8 bytes. For keySize 10 this gives
// 1020 / 20 - 1 = 50 items, and the 51 slots then fill 2 + 51 * 20 = 1022 bytes.
std::uint16_t maxItemsFor(int keySize) {
  // count (2) + offsets and items for maxItems + 1 slots, leaving two bytes of slack as
  // the usual writers do.
  return static_cast<std::uint16_t>((kPageSize - 4) / (keySize + 10) - 1);
}

NtxHeader makeHeader(std::string_view keyExpression, int keySize, int decimals, bool unique) {
  NtxHeader h;
  h.signature = kSignature;
  h.version = 1;
  // The first tree page follows the header page directly, and a free list of 0 means no free
  // pages.
  h.root = kPageSize;
  h.freeList = 0;
  h.keySize = static_cast<std::uint16_t>(keySize);
  h.itemSize = static_cast<std::uint16_t>(keySize + 8);
  h.decimals = static_cast<std::uint16_t>(decimals);
  h.maxItems = maxItemsFor(keySize);
  // rebalance uses this as the minimum fill of a non-root page; 50 items per page give 25.
  h.halfPage = static_cast<std::uint16_t>(h.maxItems / 2);
  h.keyExpression = std::string(keyExpression);
  h.unique = unique;
  return h;
}

void encodeHeader(const NtxHeader& h, std::uint8_t* page) {
  // Zeroing leaves a terminator after any expression shorter than 256 bytes, which decodeHeader's
  // strnlen relies on.
  std::memset(page, 0, kPageSize);
  put16(page + 0, h.signature);
  put16(page + 2, h.version);
  put32(page + 4, h.root);
  put32(page + 8, h.freeList);
  put16(page + 12, h.itemSize);
  put16(page + 14, h.keySize);
  put16(page + 16, h.decimals);
  put16(page + 18, h.maxItems);
  put16(page + 20, h.halfPage);
  std::memcpy(page + kExpressionOffset, h.keyExpression.data(), std::min(h.keyExpression.size(), kExpressionSize));
  page[kUniqueOffset] = h.unique ? 1 : 0;
}

NtxHeader decodeHeader(const std::uint8_t* page) {
  NtxHeader h;
  h.signature = get16(page + 0);
  h.version = get16(page + 2);
  h.root = get32(page + 4);
  h.freeList = get32(page + 8);
  h.itemSize = get16(page + 12);
  h.keySize = get16(page + 14);
  h.decimals = get16(page + 16);
  h.maxItems = get16(page + 18);
  h.halfPage = get16(page + 20);
  const char* expr = reinterpret_cast<const char*>(page + kExpressionOffset);
  // An expression filling all 256 bytes has no terminator and reads back at full length.
  h.keyExpression.assign(expr, strnlen(expr, kExpressionSize));
  h.unique = page[kUniqueOffset] != 0;
  return h;
}

namespace {
bool pageOffsetInside(std::uint32_t off, std::uint64_t fileSize) {
  // The sum is taken in 64 bits so that an offset near 4 GB cannot wrap past the file-size check.
  return off >= kPageSize && off % kPageSize == 0 && off + std::uint64_t{kPageSize} <= fileSize;
}
}  // namespace

std::string headerFault(const NtxHeader& h, std::uint64_t fileSize) {
  // Checks run in order and only the first fault found is reported.
  if (fileSize < 2 * kPageSize)
    return "file too short for a header and a root page (" + std::to_string(fileSize) + " bytes)";
  if (h.signature != kSignature && h.signature != kOldSignature)
    return "not an NTX index (signature " + std::to_string(h.signature) + ")";
  if (h.keySize == 0 || h.keySize > kMaxKeySize) return "key size " + std::to_string(h.keySize) + " out of range";
  if (h.itemSize != h.keySize + 8)
    return "item size " + std::to_string(h.itemSize) + " disagrees with key size " + std::to_string(h.keySize);
  // With 50 items of 18 bytes, this needs 2 + 51 * 20 = 1022 bytes, which fits.
  std::uint64_t need = 2 + (std::uint64_t{h.maxItems} + 1) * (2 + h.itemSize);
  if (h.maxItems < 2 || need > kPageSize)
    return "items per page " + std::to_string(h.maxItems) + " impossible for key size " + std::to_string(h.keySize);
  if (h.halfPage == 0 || h.halfPage > h.maxItems / 2 + 1)
    return "half page " + std::to_string(h.halfPage) + " disagrees with " + std::to_string(h.maxItems) +
           " items per page";
  if (!pageOffsetInside(h.root, fileSize)) return "root page offset " + std::to_string(h.root) + " outside the file";
  // A zero free list means the list is empty, so only non-zero heads are checked.
  if (h.freeList != 0 && !pageOffsetInside(h.freeList, fileSize))
    return "free page offset " + std::to_string(h.freeList) + " outside the file";
  return {};
}

std::string pageFault(const std::uint8_t* page, const NtxHeader& h) {
  int n = get16(page);
  if (n > h.maxItems) return "item count " + std::to_string(n) + " above " + std::to_string(h.maxItems);
  // The items start after the count and the full offset table: 104 bytes in for maxItems 50. Items
  // that overlap each other are not detected here.
  std::size_t firstItem = 2 + 2 * (std::size_t{h.maxItems} + 1);
  // The loop includes index n, whose item carries only the rightmost child pointer.
  for (int i = 0; i <= n; ++i) {
    std::size_t off = get16(page + 2 + 2 * i);
    if (off < firstItem || off + h.itemSize > kPageSize)
      return "item offset " + std::to_string(off) + " outside the page";
  }
  return {};
}

// Expects a page that already passed pageFault, since the offsets are followed unchecked.
NtxNode decodeNode(const std::uint8_t* page, std::uint32_t offset, const NtxHeader& h) {
  NtxPageView v(page, h.keySize);
  NtxNode n;
  n.offset = offset;
  int count = v.count();
  n.items.reserve(count + 1);
  for (int i = 0; i < count; ++i) n.items.push_back({v.child(i), v.recno(i), std::string(v.key(i))});
  n.right = v.child(count);
  return n;
}

void encodeNode(const NtxNode& n, const NtxHeader& h, std::uint8_t* page) {
  std::memset(page, 0, kPageSize);
  put16(page, static_cast<std::uint16_t>(n.items.size()));
  std::size_t base = 2 + 2 * (std::size_t{h.maxItems} + 1);
  // Every slot gets its sequential offset, so the slot after the last item stays unused for
  // insertInPlace.
  for (std::size_t i = 0; i <= h.maxItems; ++i)
    put16(page + 2 + 2 * i, static_cast<std::uint16_t>(base + i * h.itemSize));
  for (std::size_t i = 0; i < n.items.size(); ++i) {
    std::uint8_t* it = page + base + i * h.itemSize;
    put32(it, n.items[i].child);
    put32(it + 4, n.items[i].recno);
    // Copies exactly keySize bytes, so each key must be at least that long.
    std::memcpy(it + 8, n.items[i].key.data(), h.keySize);
  }
  // The rightmost child goes into the child field of slot n; its record number and key stay zero.
  put32(page + base + n.items.size() * h.itemSize, n.right);
}

}  // namespace kelvo::ntx
