#pragma once
// The application log "KXTLog.log": one dated line per entry, appended. The file stays open
// between lines (a reading that logs much must not open it once per line) and every line is on
// disk when WriteLog returns.
#include <QDateTime>
#include <QString>

namespace kx {

// The line as written (without CRLF): "dd/mm/yy  hh:mm:ss  " then the text, after five blanks
// unless the text is a procedure-entry trace starting with "^".
QString AppLogLine(const QDateTime& when, const QString& text);

// Appends a line to App().LogFilePath. A log that cannot be written never stops the program:
// the line is skipped and false returned.
bool WriteLog(const QString& text);

// Closes the log file; the next line opens it again.
void CloseLog();

// WriteLog only when App().DebugMode is on.
void TraceLog(const QString& text);

// Whether TraceLog writes: a caller that traces often asks first, so that it builds no text
// that would be thrown away.
bool Tracing();

// The user's date and time separators ("/" and ":" with English settings).
QString DateSeparator();
QString TimeSeparator();

} // namespace kx
