// The two windows of the site transfer, toolkit-free: the server window (runTransferServer)
// with its status line, cancel button and 2-second poll timer (startPolling, pollLine), and
// the client's dialog (runTransferClient) with its fields and nine boxes, then its small
// progress window while pullOverLine runs. The views (ui/exchange_views) draw these and
// forward the operator's actions and the timer's ticks; tests drive them through scripted
// windows.
//
// A call runs inside one timer tick on the server and inside the progress window on the
// client: both block the user-interface thread for its length, and the presenters call
// their window's redraw hook whenever a status text changes so the text still shows.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/runtime.h"
#include "exchange/transfer_client.h"
#include "exchange/transfer_line.h"
#include "exchange/transfer_server.h"

namespace kelvo::exchange {

// The server window's poll timer, which the view runs on the user-interface thread.
class PollTimer {
 public:
  virtual ~PollTimer() = default;
  virtual void start(std::chrono::milliseconds interval) = 0;
  virtual void stop() = 0;
};

// The server window's state and actions.
class ServerWindowState final : public ServerStatus {
 public:
  static constexpr std::chrono::milliseconds kPollInterval{2000};

  ServerWindowState(Runtime& rt, TransferLine& line, PollTimer& timer);

  static std::string title();        // "  ส่วนโอนข้อมูลผ่าน Modem"
  static std::string cancelLabel();  // "&ยกเลิก"
  const std::string& statusText() const { return status_; }
  bool closing() const { return closing_; }
  // The calls answered so far (polls without a ring are not counted).
  const std::vector<CallReport>& calls() const { return calls_; }
  // Called after every change of the status text, also in the middle of a call.
  void setRedraw(std::function<void()> redraw) { redraw_ = std::move(redraw); }

  // The window has opened; the poll timer starts.
  void startPolling();
  // One timer event: the timer stops, pollLine polls (and answers a whole call when one
  // rings), the timer starts again unless the window is closing.
  void tick();
  // The cancel button or the close box: the window closes.
  void cancel();

  void status(const std::string& text) override;

 private:
  TransferServer server_;
  PollTimer& timer_;
  std::string status_;
  std::vector<CallReport> calls_;
  std::function<void()> redraw_;
  bool closing_ = false;
};

// The server window: modal; run() shows the state, calls startPolling once the window is open,
// tick() on each timer event, and returns when the state is closing.
class ServerWindow {
 public:
  virtual ~ServerWindow() = default;
  virtual PollTimer& timer() = 0;
  virtual void run(ServerWindowState& state) = 0;
};

// Closes every table, opens the "Modem" line (and tells the modem not to answer by
// itself), shows the window until the operator cancels, then closes the line and every
// table. False when the line could not be opened (after its message).
bool runTransferServer(Runtime& rt, ServerWindow& window);

// The client's dialog: the request being entered.
class ClientDialogState {
 public:
  static constexpr int kBoxes = 9;
  static constexpr std::size_t kUserWidth = 6;
  static constexpr std::size_t kPasswordWidth = 6;
  static constexpr std::size_t kPhoneWidth = 15;

  explicit ClientDialogState(Runtime& rt);

  static std::string title();  // "  อ่านข้อมูลผ่าน Modem"
  static std::string userLabel();
  static std::string passwordLabel();
  static std::string fromLabel();
  static std::string toLabel();
  static std::string phoneLabel();
  static std::string okLabel();
  static std::string cancelLabel();
  // The characters the telephone field takes.
  static std::string phoneCharacters();
  const std::array<std::string, kBoxes>& boxLabels() const { return labels_; }

  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  Date from() const { return from_; }
  Date to() const { return to_; }
  const std::string& phone() const { return phone_; }
  bool ticked(int box) const { return ticked_.at(static_cast<std::size_t>(box - 1)); }

  // Entries as the fields take them: upper case and cut to the width; the telephone
  // field drops what is no dialling character.
  void setUser(std::string_view text);
  void setPassword(std::string_view text);
  void setFrom(Date d) { from_ = d; }
  void setTo(Date d) { to_ = d; }
  void setPhone(std::string_view text);
  void setTicked(int box, bool on) { ticked_.at(static_cast<std::size_t>(box - 1)) = on; }

  // "1" for a ticked box, a blank for the others.
  std::string selection() const;
  PullRequest request() const;

 private:
  std::array<std::string, kBoxes> labels_;
  std::string user_, password_, phone_;
  Date from_, to_;
  std::array<bool, kBoxes> ticked_{};
};

// The progress window of a call: opened with its title and first text, then shows each
// text the call gives it.
class ClientProgressWindow : public ClientProgress {
 public:
  virtual void open(const std::string& title, const std::string& text) = 0;
  virtual void close() = 0;
};

class ClientWindows {
 public:
  virtual ~ClientWindows() = default;
  // The dialog, modal: true when the operator pressed OK.
  virtual bool ask(ClientDialogState& dialog) = 0;
  virtual ClientProgressWindow& progress() = 0;
};

enum class ClientOutcome { Cancelled, Incomplete, NothingChosen, Called };

struct ClientRun {
  ClientOutcome outcome = ClientOutcome::Cancelled;
  PullResult call;  // when Called
};

// The dialog, its checks and messages, and one call inside the progress window.
ClientRun runTransferClient(Runtime& rt, ClientWindows& windows);

}  // namespace kelvo::exchange
