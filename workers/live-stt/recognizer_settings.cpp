/*
 * Fills the C configuration structs from which sherpa-onnx builds an offline recogniser or a
 * voice-activity detector. Each constructor first copies its paths (and the language) into
 * std::string members, then stores their c_str() pointers in config_, so a config is usable only
 * while its settings object lives and those strings stay unchanged. Fields not assigned here keep
 * the zero given by the config_{} initialiser.
 */
#include "recognizer_settings.h"

namespace {

constexpr const char* kEmpty = "";

}  // namespace

// The step lies between 7 processors (2 threads) and 8 (4 threads); zero or a negative count also
// gives 2.
int recognizerThreadCount(int logicalProcessors) { return logicalProcessors < 8 ? 2 : 4; }

RecognizerSettings::RecognizerSettings(const LiveSttPaths& paths, const QString& language, int threads)
    : tokens_(paths.tokens.toStdString()),
      model_(paths.senseVoiceModel.toStdString()),
      encoder_(paths.whisperEncoder.toStdString()),
      decoder_(paths.whisperDecoder.toStdString()),
      language_(language.toStdString()) {
  SherpaOnnxOfflineRecognizerConfig& c = config_;
  c.feat_config.sample_rate = 16000;
  c.feat_config.feature_dim = 80;

  SherpaOnnxOfflineModelConfig& m = c.model_config;
  // Only the chosen engine gets its pointers. The other engine's paths are copied above too, but
  // its fields in the config stay null.
  switch (paths.engine) {
    case LiveSttEngine::whisperBase:
      m.whisper.encoder = encoder_.c_str();
      m.whisper.decoder = decoder_.c_str();
      m.whisper.language = language_.c_str();
      m.whisper.task = "transcribe";
      m.whisper.tail_paddings = 0;  // 0 leaves the library's default
      m.whisper.enable_token_timestamps = 0;
      m.whisper.enable_segment_timestamps = 0;
      break;
    case LiveSttEngine::senseVoice:
      m.sense_voice.model = model_.c_str();
      m.sense_voice.language = language_.c_str();
      m.sense_voice.use_itn = 1;
      break;
  }
  m.tokens = tokens_.c_str();
  m.num_threads = threads;
  m.debug = 0;
  m.provider = "cpu";
  m.model_type = kEmpty;
  m.modeling_unit = kEmpty;
  m.bpe_vocab = kEmpty;

  c.lm_config.model = kEmpty;
  c.lm_config.scale = 1.0f;
  c.decoding_method = "greedy_search";
  c.max_active_paths = 4;
  c.hotwords_file = kEmpty;
  c.hotwords_score = 1.5f;
  c.rule_fsts = kEmpty;
  c.rule_fars = kEmpty;
  c.blank_penalty = 0.0f;
}

DetectorSettings::DetectorSettings(const QString& vadModel, DetectorUse use)
    : model_(vadModel.toStdString()), bufferSeconds_(use == DetectorUse::meter ? kMeterBufferSeconds : kBufferSeconds) {
  SherpaOnnxVadModelConfig& c = config_;
  c.silero_vad.model = model_.c_str();
  c.silero_vad.threshold = 0.5f;
  c.silero_vad.min_silence_duration = 0.5f;
  c.silero_vad.min_speech_duration = 0.25f;
  // 512 samples at 16,000 a second are 32 ms of audio.
  c.silero_vad.window_size = 512;
  c.silero_vad.max_speech_duration = use == DetectorUse::meter ? 60.0f : 20.0f;
  c.sample_rate = 16000;
  c.num_threads = 1;
  c.provider = "cpu";
  c.debug = 0;
}
