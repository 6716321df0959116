#pragma once
// Fixed time that a test sets or steps.
#include "platform/Clock.h"

namespace kx {

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime t = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))) : t_(t) {}
    QDateTime Now() const override { return t_; }
    void Set(const QDateTime& t) { t_ = t; }
    void AdvanceSecs(qint64 s) { t_ = t_.addSecs(s); }

private:
    QDateTime t_;
};

} // namespace kx
