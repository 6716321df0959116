#pragma once
// What every save of a file produced whole shares: the target is never the file that is read.
#include <QString>

namespace kx {

// True when both paths name one existing file: the same device and inode, however the paths are
// spelt ("..", "./", a symbolic link, a hard link). False when either does not exist.
bool SameFile(const QString& a, const QString& b);

} // namespace kx
