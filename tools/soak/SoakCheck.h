#pragma once
// The soak's check of one transfer: the data file against the bytes the simulated device really
// wrote to the port.
#include <QByteArray>
#include <vector>

namespace kx::soak {

// Lines as the check splits them: a line ends at CR, at LF or at CR LF, so that the check holds
// whichever of these a reader of ours takes for a line end. The rest after the last line end is
// the cut-off record.
struct SplitLines {
    std::vector<QByteArray> whole;
    QByteArray cut;
};
SplitLines SplitSent(const QByteArray& sent);

struct CheckResult {
    qint64 bytesWritten = 0;   // stream bytes the device wrote up to its first end mark
    qint64 bytesNeverRead = 0; // of those, taken back out of the port at an unplug
    qint64 bytesLost = 0;      // bytes the program had that are not in the file as they must be
    int linesLost = 0;
    // Lines in the file that the device did not send there: invented, written twice, out of order,
    // a comment line where no record was cut.
    int extraLines = 0;
    bool fileExpected = false;
    bool fileMissing = false;
    bool fileUnexpected = false;  // a data file although nothing arrived
    bool identityWrong = false;
    bool endMarkMissing = false;
    bool incompleteNote = false;  // the file starts with the note of an incomplete transfer
    bool unreadNotTail = false;   // what was taken back is not the end of what was written
    enum class Cut { None, AsComment, Lost } cut = Cut::None;

    bool Ok() const
    {
        return bytesLost == 0 && linesLost == 0 && extraLines == 0 && !fileMissing && !fileUnexpected &&
               !identityWrong && !endMarkMissing && !unreadNotTail && cut != Cut::Lost;
    }
};

// written: the stream bytes the device wrote to the port, as the simulator recorded them (no
// "#PD" or "ABORT"); anything from the first end mark on is no data. unread: the bytes taken
// back out of the port at an unplug, which must be the end of written: the program never had
// them. file: the data file's bytes, empty when none was written. identity: its identity line.
//
// Every other byte written must be in the file, byte for byte and in order: after the identity
// line (and the note of an incomplete transfer before it) each whole line as a line of its own,
// then a cut-off last record as exactly one comment line "// Cut off record: " with its bytes,
// then the end mark and CR LF. Any other line fails the check. Line ends are not compared: the
// program ends every line it writes with CR LF.
CheckResult CheckTransfer(const QByteArray& written, const QByteArray& unread, const QByteArray& file,
                          const QByteArray& identity);

} // namespace kx::soak
