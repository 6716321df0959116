#pragma once
// The transmitter mode-time rule: the seconds spent Connected, Induced and Null (Induced lying on
// its side), summed between the timed events of a run of records in file order.
//
// A run of one mode opens at a timed record of that mode and each later record of the same mode
// adds the time since the one before; a record of the other mode closes it uncredited; a Power Off
// adds its time and closes it. A Power On closes any run still open without crediting the gap:
// the device was off, and only its Power Off went unlogged. Times are full dates and times, so a
// run across midnight or days counts forward. For Induced time, the later record of an interval
// decides Null (status bit 2 is 0) or Induced (bit 2 is 1). A record whose date is not real takes
// no part at all: it opens, credits and closes nothing. One whose time is not real changes no
// start (a Power Off or Power On still closes the run); a time going backwards adds nothing. The data view and the transmitter pies all time Current Change (event 4).
#include "records/TxRecord.h"

#include <cstdint>
#include <optional>
#include <span>

namespace kx::records {

struct ModeTimes {
    std::int64_t connected = 0, induced = 0, null = 0;
    std::int64_t Total() const { return connected + induced + null; }
    bool operator==(const ModeTimes&) const = default;
};

// The rule's state over one pass; feed the records in file order.
class ModeTimeRule {
public:
    void Add(const TxRecord& r);
    const ModeTimes& Totals() const { return totals_; }

    // The steps of Add that would take the record's time and cannot, its time not being a real
    // time of day: the addition to the run open for its mode, and the move of that run's start.
    struct UnrealTimeSteps {
        bool addition = false, move = false;
    };
    UnrealTimeSteps StepsWithoutTime(const TxRecord& r) const;

private:
    ModeTimes totals_;
    std::optional<std::int64_t> connectedStart_, inducedStart_;
    int previousMode_ = 0; // 0 none, 1 Connected, 2 Induced
};

ModeTimes ComputeModeTimes(std::span<const TxRecord> records);

} // namespace kx::records
