#pragma once
// The firmware version check's reading of versions: what the locator reports to "#FV" against the
// version of the image the program carries.
//
// Versions are compared by their numbers, part by part ("5255-10" is newer than "5255-3"), never as
// plain text. A reply whose version cannot be read is reported as such, so that no update is ever
// forced on a locator because of a garbled or missing reply.
#include <QString>

#include <optional>
#include <vector>

namespace kx {

// The characters of a reply that can belong to a version, in order: 0-9, "-" and A-Z.
QString FilterFirmwareVersion(const QString& reply);

// The numbers of a version such as "5255-3": one or more numbers joined by "-", read from the
// filtered reply (an echoed "FV" of the command in front is passed over). Empty when unreadable.
std::optional<std::vector<long>> ReadFirmwareVersion(const QString& reply);

// Negative, zero or positive as a is older than, the same as or newer than b; missing trailing
// parts count as 0.
int CompareFirmwareVersions(const std::vector<long>& a, const std::vector<long>& b);

enum class FirmwareVerdict { UpdateDue, UpToDate, Unreadable };
// deviceReply: the caption of lblFirmwareVersion; offered: the carried image's version.
FirmwareVerdict JudgeFirmwareVersion(const QString& deviceReply, const QString& offered);

// The question of a due update (lines joined by CR LF).
QString FirmwareUpdateQuestion(const QString& deviceReply, const QString& offered);
// The warning for a reply without a readable version.
QString UnreadableFirmwareWarning(const QString& deviceReply);

} // namespace kx
