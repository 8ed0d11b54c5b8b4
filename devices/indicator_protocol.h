// How an indicator gives its weight: the interface a new indicator protocol implements.
//
// A protocol knows three things: how a port is prepared and opened for it (what to copy from
// the port's setting string, the line configuration), how the capture takes one reading (it
// may wait up to kNoSignalAfter, and may write to the port if its indicator must be asked),
// and how the live read-out finds the newest reading among the bytes that have come (without
// ever waiting). Everything after a reading is the same for every protocol: stability, the
// zero rule, the scales' limits, the sum of a pair.
//
// The workstation's Devices hold the protocols by name (Devices::indicatorProtocols(); add
// one there at start-up). A port reads with the protocol its [Scale] ProtocolN names, and
// with "frames", the continuous fixed-length frames of the port setting string, when none is
// named. docs/architecture.md ("A new indicator protocol") walks through adding one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/indicator.h"

namespace kelvo {

// What the live read-out's look at a line found.
struct LatestReading {
  std::optional<Reading> reading;  // the newest whole reading, if one has come
  bool heard = false;              // the bytes held at least the beginning of a reading
};

class IndicatorProtocol {
 public:
  virtual ~IndicatorProtocol() = default;
  // Prepares `slot` for `port` (its layout from the settings) and opens and configures the
  // port into it (slot.port, slot.lOpen). The slot's port number and the scale's frame
  // flags are set already. False, with the port closed again, when that fails.
  virtual bool open(Devices& dev, const DeviceSettings& s, int port, ReadingSlot& slot) const = 0;
  // One reading from the open slot for the capture; `previous` is the capture's last
  // reading (for a reading that must repeat it).
  virtual Reading read(Devices& dev, ReadingSlot& slot, const SignRule& sign, double previous) const = 0;
  // Takes the bytes waiting on the slot's port into `pending` (kept by the caller between
  // calls) without waiting, and gives the newest whole reading among them, consuming it.
  virtual LatestReading newest(ReadingSlot& slot, std::string& pending, const SignRule& sign,
                               double previous) const = 0;
};

// The protocols one workstation knows, by name (any letter case).
class IndicatorProtocols {
 public:
  static constexpr std::string_view kStandard = "frames";
  IndicatorProtocols();  // knows "frames"
  // Adds `protocol` under `name`, in place of one of that name.
  void add(std::string name, std::unique_ptr<IndicatorProtocol> protocol);
  // The protocol of that name; "frames" for a blank name; nullptr for a name nobody added.
  const IndicatorProtocol* find(std::string_view name) const;

 private:
  std::vector<std::pair<std::string, std::unique_ptr<IndicatorProtocol>>> protocols_;
};

// The continuous frames of the port setting string: a start character, a header, a weight
// field closing the frame; sent unasked, several times a second.
class ContinuousFrames final : public IndicatorProtocol {
 public:
  bool open(Devices& dev, const DeviceSettings& s, int port, ReadingSlot& slot) const override;
  Reading read(Devices& dev, ReadingSlot& slot, const SignRule& sign, double previous) const override;
  LatestReading newest(ReadingSlot& slot, std::string& pending, const SignRule& sign, double previous) const override;
};

}  // namespace kelvo
