// A profile (INI) file read and written the way the workstation's platform always did:
// "[Section]" lines open sections, "key=value" lines set values; sections and keys match
// whatever their case; values are read trimmed (a carriage return at the end of a line
// goes too, however the lines end), lose one pair of enclosing matching quotes, and are
// cut at 1022 characters. set() creates or replaces one key and keeps every other
// line of the file byte for byte. Every call reads the file afresh (another workstation or
// an administrator may have edited it), and every write replaces the file whole through a
// temporary file, so a crash or a full disk never leaves half a file behind. A write that
// would not change a byte does not touch the file.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

class ProfileFile {
 public:
  static constexpr std::size_t kMaxValue = 1022;

  explicit ProfileFile(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }

  // The value of `key` in `section`, or `def` when the file, the section or the key is
  // missing or the file cannot be read as text.
  std::string get(std::string_view section, std::string_view key, std::string_view def) const;
  // The value, or nothing when the key is absent (for settings that have no default).
  std::optional<std::string> find(std::string_view section, std::string_view key) const;
  // Creates or replaces the key. False when the file cannot be written (errno says why:
  // EILSEQ for a file that is not text); the file is then as it was. A file that is not
  // text (NUL bytes, UTF-16) is never written over.
  bool set(std::string_view section, std::string_view key, std::string_view value) const;

  // Every value of the file read at once, as find() would give each of them.
  class Contents {
   public:
    const std::string* find(std::string_view section, std::string_view key) const;
    void add(std::string_view section, std::string_view key, std::string value);

   private:
    std::map<std::string, std::string> values_;  // "section\0key" in lower case
  };
  // Nothing when the file is missing or not text.
  Contents readAll() const;

  // Every key line of the file in its order, with the section it stands in and its value
  // as find() reads it (a key that appears twice in a section is listed twice).
  struct Entry {
    std::string section, key, value;
  };
  std::vector<Entry> entries() const;

  struct Setting {
    std::string section, key, value;
  };
  // Sets every key in one write of the file (none when the file would not change). False
  // when the file cannot be written; the file is then as it was.
  bool setAll(std::span<const Setting> settings) const;

  // Removes `key` from the first section of that name (every line of it there, as the file
  // may repeat one), or, without a key, that whole section: its heading and every line up
  // to the next heading. *removed says whether there was anything to remove; the file is
  // not written when there was not. False when the file cannot be written (errno says why);
  // the file is then as it was.
  bool unset(std::string_view section, std::optional<std::string_view> key, bool* removed) const;

 private:
  std::filesystem::path path_;
};

}  // namespace kelvo
