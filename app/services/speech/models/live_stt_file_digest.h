#pragma once

// The SHA-256 of a model file, read through the one reader of model files (model_trust::ModelFileReader)
// with libcrypto's digest, and the answers this process keeps so that a file is hashed once. Blocking:
// run it on a worker thread.

#include "live_stt/model_file_trust.h"

#include <QByteArray>

// The SHA-256 (lower-case hexadecimal) of what `reader` holds, read from its start; empty when it cannot
// be read.
QByteArray liveSttSha256Of(model_trust::ModelFileReader& reader);

// Whether the file `reader` holds has the SHA-256 `sha256`. A file of the administrators' (or of another
// place this account did not download into itself) is hashed once per process: the answer is kept by the
// file's identity, size and status-change time.
bool liveSttDigestMatches(model_trust::ModelFileReader& reader, const QByteArray& sha256);

// How many model files this process has hashed (what the checks cost; for tests and benchmarks).
int liveSttFilesHashed();
