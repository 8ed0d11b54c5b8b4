// A user's rights as the user table's TRUSTEE field and the public variable CTRUSTEE hold
// them: one byte a right, right n at position n, held when that byte is 0x02 (anything
// else, a blank or a text too short, is not held). Rights the program tests: 1 weighing
// record, 2 reports, 4 code tables, 7 sending by modem, 9 date and time, 11 reprinting a
// ticket, 14 users' passwords and rights.
#pragma once

#include <cstddef>
#include <string>

namespace kelvo {

class Runtime;

// A user code (CODE of the user table, CUSER, the transfer's log-in) holds this many
// characters; shorter codes are stored padded with blanks.
inline constexpr std::size_t kUserCodeWidth = 6;

// The rights the program tests, by number.
namespace rights {
inline constexpr int kWeighing = 1;       // the weighing record
inline constexpr int kReports = 2;
inline constexpr int kCodeTables = 4;
inline constexpr int kModemSend = 7;      // sending by modem
inline constexpr int kDateTime = 9;
inline constexpr int kReprint = 11;       // reprinting a ticket
inline constexpr int kEditWeighing = 12;  // editing or deleting a weighing
inline constexpr int kUsers = 14;         // users' passwords and rights; also overrides a
                                          // weight that looks wrong and opens the weights
                                          // to an edit
}  // namespace rights

class Trustee {
 public:
  // The rights the rights editor shows.
  static constexpr int kRightCount = 14;

  Trustee() = default;
  explicit Trustee(std::string text) : text_(std::move(text)) {}
  // Every right the editor shows, and none of them (kRightCount blanks).
  static Trustee all();
  static Trustee none();
  // The current user's (CTRUSTEE); no rights before a log-in.
  static Trustee ofCurrentUser(Runtime& rt);

  bool has(int right) const;
  // Holds or withdraws `right`; a text too short grows with blanks first.
  void set(int right, bool held);
  const std::string& text() const { return text_; }

 private:
  static constexpr char kHeld = '\x02';
  std::string text_;
};

}  // namespace kelvo
