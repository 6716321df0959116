#pragma once
// The main window's update check: one GET to the service, automatic at start-up or asked for by
// the user. Only the answer "true" opens the update window; the user's own check also says when
// the program is up to date, the service could not be reached or no service is set. The automatic
// check never waits and, without an answer, says nothing; the user's check made while it waits
// takes its answer over.
#include "update/WebRequest.h"

#include <QObject>
#include <QString>

namespace kx {

class UpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheck(QObject* parent = nullptr);

    // The main window's web request control.
    WebRequest WebRequest1;

    // The running program's version text.
    QString appVersion;

    // Sends the check to the service whose base address is given (the program reads its setting
    // afresh for every check; empty when none is set, and refusedAddress then names a setting that
    // was not used); returns at once. The user's check while the automatic one is in flight gets
    // that one's answer; any other check while one is in flight is refused with a beep.
    void RequestUpdateCheck(bool automatic, const QString& serviceAddress, const QString& refusedAddress = {});
    // The answer, from WebRequest1's GetRequestComplete.
    void HandleUpdateCheckReply(const QString& id, qint64 maxBytes, const QString& value, bool async);
    // A download of the update has begun: the answer on its way, if any, is dropped when it comes
    // (only its failure's reason is logged).
    void DropAnswerInFlight();

signals:
    // The service has a newer version: the update window opens for this one. manual: the user
    // asked, and is told when nothing can be offered after all.
    void updateAvailable(const QString& currVersion, bool manual);

private:
    bool userWaiting_ = false; // the user's check waits for the automatic one's answer
    bool dropAnswer_ = false;  // the answer on its way was asked for before a download began
};

} // namespace kx
