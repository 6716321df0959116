#pragma once
// The main window's update check: one GET to the service, automatic at start-up or asked for by
// the user. Only the answer "true" opens the update window; the user's own check also says when
// the program is up to date or the service could not be reached. The automatic check never
// waits and, without an answer, says nothing.
#include "update/WebRequest.h"

#include <QObject>
#include <QString>

#include <functional>

namespace kx {

class UpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheck(QObject* parent = nullptr);

    // The main window's web request control.
    WebRequest WebRequest1;

    // The service's base address, asked at every check; empty when none is set.
    std::function<QString()> serviceAddress;
    // The running program's version text.
    QString appVersion;
    // Opens the update window for this version.
    std::function<void(const QString& currVersion)> showUpdate;

    // Sends the check; returns at once. A check while one is in flight is refused with a beep.
    void RequestUpdateCheck(bool automatic);
    void CheckForUpdatesManually() { RequestUpdateCheck(false); }
    // The answer, from WebRequest1's GetRequestComplete.
    void HandleUpdateCheckReply(const QString& id, qint64 maxBytes, const QString& value, bool async);
};

} // namespace kx
