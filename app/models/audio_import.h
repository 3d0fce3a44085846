#pragma once

#include "core/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace rx {
class ProviderContainer;
}

// Audio files entering as lectures: a copy in the data root's "uploads" folder, named
// "upload_<epoch ms><extension>" ("upload_<epoch ms>_<n><extension>" when that name is taken, as by an
// import of the same millisecond: every import gets a file of its own), and a "recordings" row of type "file", status "uploaded", ready for
// whole-recording transcription. Nothing of a file's name but one of the allowed extensions ever becomes
// part of a path, and the source file is never touched beyond reading it.
namespace audio_import {

// The extensions an audio file may have, lower-case, in the order the file picker offers them.
const QStringList& allowedExtensions();

// The extension of a copy, with its dot: the file name's (letter case kept), else the source path's;
// ".m4a" when neither has one or the one found is not an allowed extension.
QString copyExtension(const QString& fileName, const QString& sourcePath);

// The title of an imported recording: the name's last component without its extension, trimmed, or
// the localized "Imported recording" when that leaves nothing.
QString titleOf(const QString& fileName);

// Copies the file (from `sourcePath` when a file lies there, else from `bytes`) into "uploads", probes
// its duration and inserts its row; the new id, or nothing when there is no workspace or no user. A
// missing source without bytes is `audioNotReadable`; a failure to write or insert propagates. The clock
// gives the copy's stamp.
QCoro::Task<std::optional<qint64>> importAudioFile(rx::ProviderContainer& container, QString fileName,
                                                   QString sourcePath, std::optional<QByteArray> bytes = std::nullopt,
                                                   std::shared_ptr<const Clock> clock = Clock::system());

// Lets the user pick one audio file and imports it; nothing when the picker gave no file. A file of
// another kind is refused with `chooseAudioFile`.
QCoro::Task<std::optional<qint64>> pickAndImportAudio(rx::ProviderContainer& container);

// Files waiting in the platform's share inbox; this platform has none.
QCoro::Task<std::vector<qint64>> importInboxAudioFiles();

}  // namespace audio_import
