#pragma once
// What every save of a file produced whole shares: the target is never the file that is read,
// and a write that fails says why, a full disk by name.
#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include <functional>

class QSaveFile;

namespace kx {

// True when both paths name one existing file: the same device and inode, however the paths are
// spelt ("..", "./", a symbolic link, a hard link). False when either does not exist.
bool SameFile(const QString& a, const QString& b);

// Opens a save file for writing without Qt's own buffer: every write reaches the file at once, so
// the one that fails fails there with its reason (a failure met when commit flushes a buffer loses
// its reason and may go unnoticed).
bool OpenToSave(QSaveFile& file);

// Writes the bytes as the whole file at path: opened as above, every byte written, and only then put
// in place, so a failure leaves no empty or half file and an earlier file as it was. False with the
// reason (WriteFailureText) on failure.
bool SaveWholeFile(const QString& path, QByteArrayView bytes, QString* reason = nullptr);

// What a file of this mode is: "a file", "a folder", "a named pipe", "a device", "a socket", "a
// symbolic link", else "not a plain file".
QString KindOfMode(unsigned mode);

// What stands at path, links followed: "a file", "a folder", "a named pipe", "a device", "a socket";
// empty when nothing does (a dangling link too).
QString KindAt(const QString& path);

// Why the program writes none of its own files at path: something other than a regular file
// stands at the name ("<path> is passed over: it is a symbolic link." and so on; a dangling link
// too). Written through, a link would replace or create a file elsewhere, a device or a pipe
// would take the bytes. Empty when the name is free or holds a regular file. Nothing is opened.
QString OwnFileProblem(const QString& path);

// SaveWholeFile for a file the program owns (its support files, its map script): nothing is
// written when OwnFileProblem names a problem, which is then the reason. A regular file at the
// name is replaced whole; a link there is never followed.
bool SaveOwnFile(const QString& path, QByteArrayView bytes, QString* reason = nullptr);

// Writes all the bytes. A short write records no reason, so the rest is written again: that
// write fails with the system's reason (a full disk among them).
bool WriteAll(QIODevice& device, QByteArrayView bytes);

// Why writing a file failed, for the user: "the disk is full. Free some space and try again." when
// the disk ran out of space (ENOSPC: a write fails with QFileDevice::ResourceError; an open or a
// close that meets it keeps only the system's text), else the system's reason as given.
QString WriteFailureText(QFileDevice::FileError error, const QString& reason);
QString WriteFailureText(const QFileDevice& file);

// A reason as a sentence of its own, to stand before more text: the system's texts come without
// the full stop, ours with it.
QString AsSentence(const QString& reason);

// Called with every save file OpenToSave has opened, before its first byte: tests put a full disk
// in its place there. Empty by default.
void SetSaveOpenedHook(std::function<void(QSaveFile&)> hook);

} // namespace kx
