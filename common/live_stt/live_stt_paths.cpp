/*
 * Builds the paths of one engine's model set by joining fixed file names to a folder, without
 * checking that the files exist, and lists them back by skipping the fields left empty.
 */
#include "live_stt/live_stt_paths.h"

#include <QDir>

LiveSttPaths LiveSttPaths::inFolder(LiveSttEngine engine, const QString& folder) {
  const QDir dir(folder);
  LiveSttPaths paths;
  paths.engine = engine;
  paths.vad = dir.filePath(QStringLiteral("silero_vad.onnx"));
  switch (engine) {
    case LiveSttEngine::whisperBase:
      paths.tokens = dir.filePath(QStringLiteral("base-tokens.txt"));
      paths.whisperEncoder = dir.filePath(QStringLiteral("base-encoder.int8.onnx"));
      paths.whisperDecoder = dir.filePath(QStringLiteral("base-decoder.int8.onnx"));
      break;
    case LiveSttEngine::senseVoice:
      paths.tokens = dir.filePath(QStringLiteral("tokens.txt"));
      paths.senseVoiceModel = dir.filePath(QStringLiteral("model.int8.onnx"));
      break;
  }
  return paths;
}

std::vector<QString> LiveSttPaths::files() const {
  std::vector<QString> all;
  // The order is fixed: whisperBase yields tokens, detector, encoder and decoder, senseVoice
  // yields tokens, detector and model.
  for (const QString* path : {&tokens, &vad, &senseVoiceModel, &whisperEncoder, &whisperDecoder}) {
    if (!path->isEmpty()) all.push_back(*path);
  }
  return all;
}
