#include "records/ModeTime.h"

namespace kx::records {

void ModeTimeRule::Add(const TxRecord& r)
{
    if (!IsTimedEvent(r.event)) return;
    if (!r.DateValid()) return; // a date that is not real (31/02) places the record nowhere in time
    const bool induced = r.Induced();
    const std::int64_t t = r.Stamp(); // -1 when the time is not real
    const bool powerOff = r.event == TxEvent::PowerOff;

    if (r.event == TxEvent::PowerOn) { // a run still open missed its Power Off: the gap was off time
        connectedStart_.reset();
        inducedStart_.reset();
    }
    std::optional<std::int64_t>& start = induced ? inducedStart_ : connectedStart_;
    std::optional<std::int64_t>& other = induced ? connectedStart_ : inducedStart_;
    if (previousMode_ == (induced ? 1 : 2)) other.reset(); // the other mode's run ends uncredited

    if (start) {
        if (t >= 0) {
            const std::int64_t d = t - *start;
            if (d > 0) {
                if (!induced) totals_.connected += d;
                else if (r.Upright()) totals_.induced += d;
                else totals_.null += d;
            }
            start = t;
        }
        if (powerOff) start.reset();
    } else if (!powerOff && t >= 0) {
        start = t;
    }
    previousMode_ = induced ? 2 : 1;
}

ModeTimeRule::UnrealTimeSteps ModeTimeRule::StepsWithoutTime(const TxRecord& r) const
{
    UnrealTimeSteps steps;
    if (!IsTimedEvent(r.event) || r.TimeValid()) return steps;
    // As Add goes: a Power On closes the runs first, and a Power Off opens none.
    const bool open = r.event != TxEvent::PowerOn && (r.Induced() ? inducedStart_ : connectedStart_).has_value();
    steps.addition = open;
    steps.move = open || r.event != TxEvent::PowerOff;
    return steps;
}

ModeTimes ComputeModeTimes(std::span<const TxRecord> records)
{
    ModeTimeRule rule;
    for (const TxRecord& r : records) rule.Add(r);
    return rule.Totals();
}

} // namespace kx::records
