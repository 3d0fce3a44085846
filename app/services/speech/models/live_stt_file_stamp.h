#pragma once

// What the system tells of a model file without reading it: its owner, its kind and whether accounts
// other than its owner may write it. Blocking (one lstat).

#include <QString>
#include <QtGlobal>

#include <optional>

// What the system tells of a file without reading it (a link looked at as itself).
struct LiveSttFileStamp {
  quint32 owner = 0;            // the account that owns the file
  bool plainFile = false;       // a regular file (not a link, a FIFO, a folder, a device)
  bool othersMayWrite = false;  // its group or everyone may write it
};

// The stamp of what has the name `path`, or none when nothing has it.
std::optional<LiveSttFileStamp> liveSttFileStamp(const QString& path);
// Whether the file is owned by the account this process runs as.
bool liveSttOwnedHere(const LiveSttFileStamp& stamp);
