/*
 * Wraps the "Modem" serial port for a transfer. open() takes the port number from the TMPORT
 * setting and applies the fixed configuration, and write() reports short writes. readLine() cuts
 * whole lines out of a buffer that take() fills from the port, so bytes past a terminator wait for
 * the next read.
 */
#include "exchange/transfer_line.h"

#include <array>
#include <cmath>

#include "core/text.h"
#include "devices/line_config.h"

namespace kelvo::exchange {

namespace {
constexpr std::size_t kQueue = 1024;
}  // namespace

int modemPort(Runtime& rt) {
  const Value* v = rt.vars().find("TMPORT");
  // A missing setting, or one that is neither number nor text, means port 2. A text setting must
  // be one character: "2" gives 2, while "A" gives 17, which the range test turns into 0, as it
  // does 2.5.
  double n = 2;  // the setting's default
  if (v && v->isNumber()) n = v->num();
  if (v && v->isText()) {
    std::string_view t = trimBlanks(v->asText());
    if (t.size() != 1) return 0;
    n = t[0] - '0';
  }
  return n >= 1 && n <= 4 && n == std::floor(n) ? static_cast<int>(n) : 0;
}

std::string modemPortName(Runtime& rt) {
  if (int n = modemPort(rt)) return "COM" + std::to_string(n);
  const Value* v = rt.vars().find("TMPORT");
  return "COM" + (v ? std::string(trimBlanks(valueText(*v))) : std::string());
}

std::unique_ptr<TransferLine> TransferLine::open(Runtime& rt) {
  int com = modemPort(rt);
  if (com == 0) return nullptr;
  Devices& dev = rt.component<Devices>();
  std::unique_ptr<SerialPort> port = dev.ports().open(com, kQueue, kQueue);
  if (!port || port->errors() != 0) return nullptr;
  LineConfigResult c = parseLineConfig("COM" + std::to_string(com) + ":9600,N,8,1");
  if (!c.config || !port->configure(*c.config) || port->errors() != 0) return nullptr;
  return std::make_unique<TransferLine>(dev, std::move(port));
}

TransferLine::TransferLine(Devices& devices, std::unique_ptr<SerialPort> port)
    : devices_(devices), port_(std::move(port)) {}

bool TransferLine::write(std::string_view bytes) { return port_->write(bytes) == bytes.size(); }

// Drains everything the port holds, 1024 bytes at a time, into pending_.
void TransferLine::take() {
  std::array<char, kQueue> buf;
  while (std::size_t n = port_->take(buf)) pending_.append(buf.data(), n);
}

std::string TransferLine::readLine(std::chrono::milliseconds wait, std::string_view terminator) {
  Clock& clock = devices_.clock();
  auto deadline = clock.now() + wait;
  for (;;) {
    take();
    std::size_t end = pending_.find(terminator);
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end + terminator.size());
      pending_.erase(0, end + terminator.size());
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now());
    if (left.count() <= 0) return {};
    // The deadline is fixed once, so bytes that arrive without completing a line do not extend the
    // wait.
    devices_.waitForBytes(*port_, left);
  }
}

void TransferLine::discardPending() {
  // Takes first, so bytes already waiting in the port's queue are dropped too.
  take();
  pending_.clear();
}

}  // namespace kelvo::exchange
