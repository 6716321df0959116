#pragma once
// The transmitter mode-time rule: the seconds spent Connected, Induced and Null (Induced lying on
// its side), summed between the timed events of a run of records in file order.
//
// A run of one mode opens at a timed record of that mode and each later record of the same mode
// adds the time since the one before; a record of the other mode closes it uncredited; a Power Off
// adds its time and closes it. Times are full dates and times, so a run across midnight or days
// counts forward. For Induced time, the later record of an interval decides Null (status bit 2 is
// 0) or Induced (bit 2 is 1). A record whose date or time is not real changes no start (a Power
// Off still closes its run); a time going backwards adds nothing.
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

struct ModeTimeOptions {
    bool timeCurrentChange = true; // the list and the month pie time event 4; the day pie does not
};

// The rule's state over one pass; feed the records in file order.
class ModeTimeRule {
public:
    explicit ModeTimeRule(ModeTimeOptions options = {}) : options_(options) {}
    void Add(const TxRecord& r);
    const ModeTimes& Totals() const { return totals_; }

private:
    ModeTimeOptions options_;
    ModeTimes totals_;
    std::optional<std::int64_t> connectedStart_, inducedStart_;
    int previousMode_ = 0; // 0 none, 1 Connected, 2 Induced
};

ModeTimes ComputeModeTimes(std::span<const TxRecord> records, ModeTimeOptions options = {});

} // namespace kx::records
