#pragma once
// Files the program makes to write into and then read back, rename or remove (a transfer's
// stream, a self-test answer, a file written aside before its rename). Each is created anew under
// a name no other file has: never opened as it stands, so whatever is already at a name (a link,
// a named pipe, another copy of the program's file) is never written through, waited on or
// emptied, and two copies of the program on one folder never share a file.
#include <QByteArray>
#include <QIODevice>
#include <QFile>
#include <QString>

namespace kx {

class UniqueFile {
public:
    UniqueFile() = default;
    ~UniqueFile(); // closes; the file itself stays
    UniqueFile(const UniqueFile&) = delete;
    UniqueFile& operator=(const UniqueFile&) = delete;

    // Creates folder + "/" + prefix + a random word + suffix, exclusively (O_CREAT | O_EXCL: an
    // existing name, a link or a pipe among them, is never opened), and opens it for reading and
    // writing without Qt's buffer. False with the system's reason when no file can be made there.
    bool Create(const QString& folder, const QString& prefix, const QString& suffix = {}, QString* error = nullptr);

    bool IsOpen() const { return file_.isOpen(); }
    // The file held open; it has no name of its own in Qt (Path says where it is).
    QFile& File() { return file_; }
    // The path it was created under.
    QString CreatedPath() const { return created_; }
    // Where the file is now, found through the handle held: a folder renamed on the way is
    // followed. Empty when no name holds the file any more (it was deleted) or none is open.
    QString Path() const;
    // The random word of the name, to name a file that belongs with this one.
    QString Word() const { return word_; }

    // The file to read back from its start: the handle held (so a file deleted or moved on the
    // way is still read), or, should the handle no longer be that file, the file at its own name.
    // Null with the reason when neither is there; it stays valid until the file is closed.
    QIODevice* Reader(QString* error = nullptr);
    // Everything in the file, read through Reader. False with the reason.
    bool ReadAll(QByteArray& bytes, QString* error = nullptr);

    // Gives the file the name `to` in the same file system without replacing anything there;
    // the file stays open. False with the reason.
    bool MoveTo(const QString& to, QString* error = nullptr);
    // Removes the name that still holds this file (never another file put at its name) and closes it.
    void Remove();
    void Close();

private:
    // The handle held is still the file created.
    bool HandleIsTheFile() const;

    QFile file_;
    QFile byName_; // Reader's second way in
    QString created_;
    QString word_;
    quint64 device_ = 0, inode_ = 0;
};

// Gives the file at `from` the name `to`, never replacing what stands at `to` (a link is not
// followed). False with the system's reason ("File exists" when something is there).
bool RenameNoReplace(const QString& from, const QString& to, QString* error = nullptr);

} // namespace kx
