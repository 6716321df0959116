#pragma once
// The current local date and time, replaceable in tests.
#include <QDateTime>

namespace kx {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

} // namespace kx
