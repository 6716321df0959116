#pragma once
// Shared by the update tests: the local server, scripted platform services and waiting.
#include "common/TempHome.h"
#include "link/LinkTestSupport.h"
#include "platform/Services.h"
#include "update/TestServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QString>

#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kxtest {

inline QByteArray Sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Bytes that tell a cut or a shifted copy from the whole.
inline QByteArray Payload(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

// The files left in a folder.
inline QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

} // namespace kxtest
