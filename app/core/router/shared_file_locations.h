#pragma once

#include <QString>

#include <optional>

// Locations that the operating system hands the application instead of a screen route: a file URI of
// an audio file to import.

// True when the location names a shared file: scheme "file", text beginning with "file:", or text
// containing "/Documents/Inbox/".
bool isSharedFileUri(const QString& uri);

// The file path a shared location names: for scheme "file" the platform path; else, when the URI's path
// contains "/Inbox/", that path percent-decoded; else nothing. Purely textual.
std::optional<QString> filePathFromSharedUri(const QString& uri);

// The path to remember as the pending shared audio file, or nothing when the location yields no path or
// the path does not resolve to an existing regular file (a FIFO, a device or a folder must never reach
// the import, which copies the file). Returns the canonical path.
std::optional<QString> importableSharedFilePath(const QString& uri);
