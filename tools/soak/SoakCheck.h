#pragma once
// The soak's check of one transfer: are the bytes that left the simulated device in the data file?
#include <QByteArray>
#include <vector>

namespace kx::soak {

// Lines as every reader of ours splits them: at CR, LF or CR LF. The last element is the cut-off
// rest when the text does not end with a line end.
struct SplitLines {
    std::vector<QByteArray> whole; // ended by a line end
    QByteArray cut;                // what follows the last line end
};
SplitLines SplitSent(const QByteArray& sent);

struct CheckResult {
    qint64 bytesLost = 0;     // bytes of sent lines found nowhere in the file (line ends not counted)
    int linesLost = 0;
    bool fileExpected = false;
    bool fileMissing = false;
    bool identityWrong = false;
    bool endMarkMissing = false;
    int extraLines = 0;       // record lines in the file that were not sent as data (e.g. the "ABORT" text)
    enum class Cut { None, AsComment, AsRecordLine, RunTogether, Lost } cut = Cut::None;
};

// sent: the data bytes that left the device (no control messages, no end mark). file: the data
// file's bytes, empty when none was written. identity: the identity line the file must carry.
// A whole line must be in the file as a line of its own or inside a comment line; a cut-off last
// record as a line, inside a comment line, or at the start of a line (run together with what the
// device sent next).
CheckResult CheckTransfer(const QByteArray& sent, const QByteArray& file, const QByteArray& identity);

} // namespace kx::soak
