#pragma once
// What the writer and the lock beside the file share: how a file and the
// names beside it are found, and how a failure is told. Not part of the
// library's interface.
#include "Vezedad/foundation/ErrorInfo.h"

#include <QByteArray>
#include <QFileDevice>
#include <QFileInfo>
#include <QString>

namespace Vezedad::writer_detail {

// The system's text for an errno.
QString systemText(int error);
// Whether an errno says that the disk or a quota has no room.
bool isNoRoom(int error);
// The end of every failure's message: nothing was saved, and a file that
// was there is as it was.
QString nothingSaved(const QFileInfo& info);
// Why a file could not be opened or written, told from what is there now.
[[noreturn]] void raiseFailure(RuntimeError number, const QString& path, const QString& why,
                               QFileDevice::FileError error, const QString& source);
// The file a save replaces: a link's target, in its folder's one true name.
QString replacedFile(const QString& path);
// The longest name, in bytes, that a folder takes.
long nameLimit(const QString& folder);
// The start of a name made from name with tail more bytes after it, fitted
// to the folder's limit.
QByteArray fittedStem(const QByteArray& name, qsizetype tail, long limit);
// Removes a whole new copy of the file at path, named in the lock of a
// writer proved gone: only while name is one of the writer's new copies of
// that file, a regular file that nobody holds, of that inode (where known).
void removeLeftCopy(const QString& path, const QByteArray& name, quint64 node);

} // namespace Vezedad::writer_detail
