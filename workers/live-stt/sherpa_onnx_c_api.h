/*
 * Gives the compiler the memory layouts and call signatures through which the worker talks to the
 * sherpa-onnx library. A filled config struct goes to a Create function, which returns a pointer
 * to an opaque handle; the other functions take that handle, and a matching Destroy function ends
 * its use. Streams, speech segments, JSON results and embeddings have Destroy functions of their
 * own. Recognition goes from recogniser to stream, samples, decoding and JSON result. The asserts
 * at the end tie the structs to fixed sizes and offsets on x86-64.
 */
#pragma once

// Our own declarations of the parts of the sherpa-onnx C interface (version 2.0.3) that the
// worker uses (recogniser, voice-activity detector, speaker-embedding extractor). The runtime ships no header, so the layouts below were measured against the
// 2.0.3 library on x86-64 and are pinned with static_asserts: a field out of place would hand the
// library garbage pointers. Nested structs are embedded by value, so every member of the model config
// is declared in order even though only Whisper and SenseVoice are filled in. Zero-initialise every
// config before filling it.
//
// The functions are not linked: SherpaRuntime resolves them by name from the library at run time.

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- Voice-activity detection ----

struct SherpaOnnxSileroVadModelConfig {
  const char* model;
  float threshold;
  float min_silence_duration;
  float min_speech_duration;
  int32_t window_size;
  // Ends at byte 28; 4 bytes of padding bring the struct to 32, a multiple of the pointer's 8-byte
  // alignment.
  float max_speech_duration;
};

// Has the same field types in the same order as the Silero struct, hence the same layout.
// DetectorSettings leaves this one zeroed, with a null model.
struct SherpaOnnxTenVadModelConfig {
  const char* model;
  float threshold;
  float min_silence_duration;
  float min_speech_duration;
  int32_t window_size;
  float max_speech_duration;
};

// Both detector models are embedded, so each takes up its room whichever is filled, and the
// settings common to the detector lie between them.
struct SherpaOnnxVadModelConfig {
  SherpaOnnxSileroVadModelConfig silero_vad;
  int32_t sample_rate;
  int32_t num_threads;
  const char* provider;
  // Ends at byte 52; ten_vad begins with a pointer, so 4 bytes of padding move it to 56.
  int32_t debug;
  SherpaOnnxTenVadModelConfig ten_vad;
};

// One stretch of speech, which the detector hands out by pointer: `n` floats at `samples`. It is
// given back through DestroySpeechSegment, not with delete or free.
struct SherpaOnnxSpeechSegment {
  // As a 32-bit count this can reach 2,147,483,647, about 37 hours at 16 kHz, while the recording
  // indices of SampleHistory are 64-bit.
  int32_t start;  // first sample, counted from the detector's last reset
  float* samples;
  int32_t n;
};

// Declared without a body: the worker only passes pointers to it, so its size and contents stay
// the library's own matter.
struct SherpaOnnxVoiceActivityDetector;

// ---- Offline (non-streaming) recognition ----

struct SherpaOnnxFeatureConfig {
  int32_t sample_rate;
  int32_t feature_dim;
};

// Three pointers, 24 bytes. RecognizerSettings leaves them null, but this struct comes first in
// the model config, so a change of its size would move every later member.
struct SherpaOnnxOfflineTransducerModelConfig {
  const char* encoder;
  const char* decoder;
  const char* joiner;
};

struct SherpaOnnxOfflineParaformerModelConfig {
  const char* model;
};

struct SherpaOnnxOfflineNemoEncDecCtcModelConfig {
  const char* model;
};

// Four pointers and three 32-bit integers make 44 bytes, padded to 48. RecognizerSettings sets
// every field when the engine is whisperBase.
struct SherpaOnnxOfflineWhisperModelConfig {
  const char* encoder;
  const char* decoder;
  const char* language;
  const char* task;
  int32_t tail_paddings;
  int32_t enable_token_timestamps;
  int32_t enable_segment_timestamps;
};

struct SherpaOnnxOfflineTdnnModelConfig {
  const char* model;
};

// Two pointers and one integer make 20 bytes, padded to 24.
struct SherpaOnnxOfflineSenseVoiceModelConfig {
  const char* model;
  const char* language;
  int32_t use_itn;
};

// Five pointers, 40 bytes: with moonshine at 176 in the model config, fire_red_asr follows at 216.
struct SherpaOnnxOfflineMoonshineModelConfig {
  const char* preprocessor;
  const char* encoder;
  const char* uncached_decoder;
  const char* cached_decoder;
  const char* merged_decoder;
};

struct SherpaOnnxOfflineFireRedAsrModelConfig {
  const char* encoder;
  const char* decoder;
};

struct SherpaOnnxOfflineDolphinModelConfig {
  const char* model;
};

struct SherpaOnnxOfflineZipformerCtcModelConfig {
  const char* model;
};

// Four pointers and an integer make 36 bytes, padded to 40, which takes the model config from 248
// to wenet_ctc at 288.
struct SherpaOnnxOfflineCanaryModelConfig {
  const char* encoder;
  const char* decoder;
  const char* src_lang;
  const char* tgt_lang;
  int32_t use_pnc;
};

struct SherpaOnnxOfflineWenetCtcModelConfig {
  const char* model;
};

struct SherpaOnnxOfflineOmnilingualAsrCtcModelConfig {
  const char* model;
};

struct SherpaOnnxOfflineMedAsrCtcModelConfig {
  const char* model;
};

struct SherpaOnnxOfflineFunASRNanoModelConfig {
  const char* encoder_adaptor;
  const char* llm;
  const char* embedding;
  const char* tokenizer;
  const char* system_prompt;
  const char* user_prompt;
  // The four 4-byte numbers from here to seed fill bytes 48 to 63 without a gap, so language
  // starts at 64.
  int32_t max_new_tokens;
  float temperature;
  float top_p;
  int32_t seed;
  const char* language;
  // Lies at byte 72 and is followed by 4 bytes of padding, which put the hotwords pointer at 80
  // and the end of the struct at 88.
  int32_t itn;
  const char* hotwords;
};

struct SherpaOnnxOfflineFireRedAsrCtcModelConfig {
  const char* model;
};

// 2.0.3 has no forced-aligner fields here (newer headers append four pointers).
struct SherpaOnnxOfflineQwen3ASRModelConfig {
  const char* conv_frontend;
  const char* encoder;
  const char* decoder;
  const char* tokenizer;
  // Five 4-byte numbers from here fill bytes 32 to 51; 4 bytes of padding then put hotwords at 56,
  // and the struct ends at 64.
  int32_t max_total_len;
  int32_t max_new_tokens;
  float temperature;
  float top_p;
  int32_t seed;
  const char* hotwords;
};

// Three pointers and two integers fill 32 bytes exactly, with no padding.
struct SherpaOnnxOfflineCohereTranscribeModelConfig {
  const char* encoder;
  const char* decoder;
  const char* language;
  int32_t use_punct;
  int32_t use_itn;
};

// The order of the members is part of the interface: adding, removing or moving one shifts those
// after it. RecognizerSettings fills either whisper or sense_voice, plus the general fields from
// tokens to bpe_vocab.
struct SherpaOnnxOfflineModelConfig {
  SherpaOnnxOfflineTransducerModelConfig transducer;
  SherpaOnnxOfflineParaformerModelConfig paraformer;
  SherpaOnnxOfflineNemoEncDecCtcModelConfig nemo_ctc;
  SherpaOnnxOfflineWhisperModelConfig whisper;
  SherpaOnnxOfflineTdnnModelConfig tdnn;
  const char* tokens;
  // Shares one 8-byte stretch with debug, so provider follows without padding.
  int32_t num_threads;
  int32_t debug;
  const char* provider;
  const char* model_type;
  const char* modeling_unit;
  const char* bpe_vocab;
  // Not set by RecognizerSettings; it is null only because the whole config starts zeroed.
  const char* telespeech_ctc;
  SherpaOnnxOfflineSenseVoiceModelConfig sense_voice;
  SherpaOnnxOfflineMoonshineModelConfig moonshine;
  SherpaOnnxOfflineFireRedAsrModelConfig fire_red_asr;
  SherpaOnnxOfflineDolphinModelConfig dolphin;
  SherpaOnnxOfflineZipformerCtcModelConfig zipformer_ctc;
  SherpaOnnxOfflineCanaryModelConfig canary;
  SherpaOnnxOfflineWenetCtcModelConfig wenet_ctc;
  SherpaOnnxOfflineOmnilingualAsrCtcModelConfig omnilingual;
  SherpaOnnxOfflineMedAsrCtcModelConfig medasr;
  SherpaOnnxOfflineFunASRNanoModelConfig funasr_nano;
  SherpaOnnxOfflineFireRedAsrCtcModelConfig fire_red_asr_ctc;
  SherpaOnnxOfflineQwen3ASRModelConfig qwen3_asr;
  SherpaOnnxOfflineCohereTranscribeModelConfig cohere_transcribe;
};

// A pointer and a float, 12 bytes padded to 16, so decoding_method follows at 512 + 16 = 528 in
// the recogniser config.
struct SherpaOnnxOfflineLMConfig {
  const char* model;
  float scale;
};

// Stays zeroed in RecognizerSettings, as does the CTC decoder config below, yet both must be
// declared so that the struct handed over has its full size.
struct SherpaOnnxHomophoneReplacerConfig {
  const char* dict_dir;
  const char* lexicon;
  const char* rule_fsts;
};

// New in 2.0.3: appended after the homophone replacer.
struct SherpaOnnxOfflineCtcFstDecoderConfig {
  const char* graph;
  int32_t max_active;
};

// Passed by pointer to CreateOfflineRecognizer. Here max_active_paths, hotwords_score and
// blank_penalty each stand before a pointer or a struct that begins with one, so each is followed
// by 4 bytes of padding.
struct SherpaOnnxOfflineRecognizerConfig {
  SherpaOnnxFeatureConfig feat_config;
  SherpaOnnxOfflineModelConfig model_config;
  SherpaOnnxOfflineLMConfig lm_config;
  const char* decoding_method;
  int32_t max_active_paths;
  const char* hotwords_file;
  float hotwords_score;
  const char* rule_fsts;
  const char* rule_fars;
  float blank_penalty;
  SherpaOnnxHomophoneReplacerConfig hr;
  SherpaOnnxOfflineCtcFstDecoderConfig ctc_fst_decoder_config;
};

// Opaque, like the detector. A stream is created from a recogniser, and decoding takes both;
// SherpaDecoder keeps one recogniser for its lifetime and makes a new stream for each segment.
struct SherpaOnnxOfflineRecognizer;
struct SherpaOnnxOfflineStream;

// ---- Speaker embeddings ----

struct SherpaOnnxSpeakerEmbeddingExtractorConfig {
  // The two integers after this pointer fill bytes 8 to 15, so provider follows at 16 and the
  // struct needs no padding.
  const char* model;
  int32_t num_threads;
  int32_t debug;
  const char* provider;
};

struct SherpaOnnxSpeakerEmbeddingExtractor;
// The stream type the embedding extractor works on. It is distinct from SherpaOnnxOfflineStream,
// so the compiler rejects passing one where the other is expected.
struct SherpaOnnxOnlineStream;

}  // extern "C"

// Function types of the entry points the worker resolves.
namespace sherpa_c {

using GetVersionStr = const char* (*)();

using CreateOfflineRecognizer =
    const SherpaOnnxOfflineRecognizer* (*)(const SherpaOnnxOfflineRecognizerConfig* config);
using DestroyOfflineRecognizer = void (*)(const SherpaOnnxOfflineRecognizer* recognizer);
using CreateOfflineStream = const SherpaOnnxOfflineStream* (*)(const SherpaOnnxOfflineRecognizer* recognizer);
using DestroyOfflineStream = void (*)(const SherpaOnnxOfflineStream* stream);
using AcceptWaveformOffline = void (*)(const SherpaOnnxOfflineStream* stream, int32_t sample_rate,
                                       const float* samples, int32_t n);
using DecodeOfflineStream = void (*)(const SherpaOnnxOfflineRecognizer* recognizer,
                                     const SherpaOnnxOfflineStream* stream);
using GetOfflineStreamResultAsJson = const char* (*)(const SherpaOnnxOfflineStream* stream);
using DestroyOfflineStreamResultJson = void (*)(const char* json);
using OfflineStreamSetOption = void (*)(const SherpaOnnxOfflineStream* stream, const char* key, const char* value);

using CreateVoiceActivityDetector =
    const SherpaOnnxVoiceActivityDetector* (*)(const SherpaOnnxVadModelConfig* config, float buffer_size_in_seconds);
using DestroyVoiceActivityDetector = void (*)(const SherpaOnnxVoiceActivityDetector* detector);
using VoiceActivityDetectorAcceptWaveform = void (*)(const SherpaOnnxVoiceActivityDetector* detector,
                                                     const float* samples, int32_t n);
using VoiceActivityDetectorEmpty = int32_t (*)(const SherpaOnnxVoiceActivityDetector* detector);
using VoiceActivityDetectorDetected = int32_t (*)(const SherpaOnnxVoiceActivityDetector* detector);
using VoiceActivityDetectorFront =
    const SherpaOnnxSpeechSegment* (*)(const SherpaOnnxVoiceActivityDetector* detector);
using VoiceActivityDetectorPop = void (*)(const SherpaOnnxVoiceActivityDetector* detector);
using DestroySpeechSegment = void (*)(const SherpaOnnxSpeechSegment* segment);
using VoiceActivityDetectorFlush = void (*)(const SherpaOnnxVoiceActivityDetector* detector);
using VoiceActivityDetectorReset = void (*)(const SherpaOnnxVoiceActivityDetector* detector);

using CreateSpeakerEmbeddingExtractor =
    const SherpaOnnxSpeakerEmbeddingExtractor* (*)(const SherpaOnnxSpeakerEmbeddingExtractorConfig* config);
using DestroySpeakerEmbeddingExtractor = void (*)(const SherpaOnnxSpeakerEmbeddingExtractor* extractor);
using SpeakerEmbeddingExtractorDim = int32_t (*)(const SherpaOnnxSpeakerEmbeddingExtractor* extractor);
using SpeakerEmbeddingExtractorCreateStream =
    const SherpaOnnxOnlineStream* (*)(const SherpaOnnxSpeakerEmbeddingExtractor* extractor);
using SpeakerEmbeddingExtractorIsReady = int32_t (*)(const SherpaOnnxSpeakerEmbeddingExtractor* extractor,
                                                     const SherpaOnnxOnlineStream* stream);
using SpeakerEmbeddingExtractorComputeEmbedding =
    const float* (*)(const SherpaOnnxSpeakerEmbeddingExtractor* extractor, const SherpaOnnxOnlineStream* stream);
using SpeakerEmbeddingExtractorDestroyEmbedding = void (*)(const float* embedding);
using OnlineStreamAcceptWaveform = void (*)(const SherpaOnnxOnlineStream* stream, int32_t sample_rate,
                                            const float* samples, int32_t n);
using OnlineStreamInputFinished = void (*)(const SherpaOnnxOnlineStream* stream);
using DestroyOnlineStream = void (*)(const SherpaOnnxOnlineStream* stream);

}  // namespace sherpa_c

// ---- Layouts measured against the 2.0.3 binary (x86-64) ----
#if defined(__x86_64__) || defined(_M_X64)
static_assert(sizeof(SherpaOnnxSileroVadModelConfig) == 32);
// Follows from an 8-byte pointer. With 4-byte pointers threshold would lie at 4, so these numbers
// hold only for the targets named in the #if.
static_assert(offsetof(SherpaOnnxSileroVadModelConfig, threshold) == 8);
static_assert(offsetof(SherpaOnnxSileroVadModelConfig, min_silence_duration) == 12);
static_assert(offsetof(SherpaOnnxSileroVadModelConfig, min_speech_duration) == 16);
static_assert(offsetof(SherpaOnnxSileroVadModelConfig, window_size) == 20);
static_assert(offsetof(SherpaOnnxSileroVadModelConfig, max_speech_duration) == 24);
// The total is enough for this struct, whose fields repeat the types and order checked one by one
// for Silero above.
static_assert(sizeof(SherpaOnnxTenVadModelConfig) == 32);

// 32 bytes for Silero, 24 for the fields between with their padding, and 32 for the second model.
static_assert(sizeof(SherpaOnnxVadModelConfig) == 88);
static_assert(offsetof(SherpaOnnxVadModelConfig, sample_rate) == 32);
static_assert(offsetof(SherpaOnnxVadModelConfig, num_threads) == 36);
static_assert(offsetof(SherpaOnnxVadModelConfig, provider) == 40);
static_assert(offsetof(SherpaOnnxVadModelConfig, debug) == 48);
static_assert(offsetof(SherpaOnnxVadModelConfig, ten_vad) == 56);

static_assert(sizeof(SherpaOnnxSpeechSegment) == 24);
// 8 rather than 4, because the pointer after the 4-byte start must be aligned.
static_assert(offsetof(SherpaOnnxSpeechSegment, samples) == 8);
static_assert(offsetof(SherpaOnnxSpeechSegment, n) == 16);

static_assert(sizeof(SherpaOnnxOfflineWhisperModelConfig) == 48);
static_assert(sizeof(SherpaOnnxOfflineSenseVoiceModelConfig) == 24);
static_assert(offsetof(SherpaOnnxOfflineSenseVoiceModelConfig, use_itn) == 16);

static_assert(sizeof(SherpaOnnxOfflineModelConfig) == 504);
// Each offset from here on also fixes the room taken by the member before it: whisper at 40 and
// tdnn at 88 leave exactly 48 bytes for the Whisper struct. Exchanging two neighbours of the same
// type, such as encoder and decoder, changes none of these numbers, so their order must be kept by
// hand.
static_assert(offsetof(SherpaOnnxOfflineModelConfig, paraformer) == 24);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, nemo_ctc) == 32);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, whisper) == 40);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, tdnn) == 88);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, tokens) == 96);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, num_threads) == 104);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, debug) == 108);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, provider) == 112);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, model_type) == 120);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, modeling_unit) == 128);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, bpe_vocab) == 136);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, telespeech_ctc) == 144);
// One of the two engine structs in use. A wrong size in any member before it would make the
// library read the SenseVoice model path from the wrong place.
static_assert(offsetof(SherpaOnnxOfflineModelConfig, sense_voice) == 152);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, moonshine) == 176);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, fire_red_asr) == 216);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, dolphin) == 232);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, zipformer_ctc) == 240);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, canary) == 248);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, wenet_ctc) == 288);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, omnilingual) == 296);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, medasr) == 304);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, funasr_nano) == 312);
static_assert(sizeof(SherpaOnnxOfflineFunASRNanoModelConfig) == 88);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, fire_red_asr_ctc) == 400);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, qwen3_asr) == 408);
static_assert(sizeof(SherpaOnnxOfflineQwen3ASRModelConfig) == 64);
// The last member: 472 + 32 gives the 504 bytes of the whole model config, with nothing after it.
static_assert(offsetof(SherpaOnnxOfflineModelConfig, cohere_transcribe) == 472);
static_assert(sizeof(SherpaOnnxOfflineCohereTranscribeModelConfig) == 32);

static_assert(sizeof(SherpaOnnxOfflineRecognizerConfig) == 624);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config) == 8);
// 8 bytes of feature settings and 504 of model config. A member added to the model config would
// therefore move everything from here to the end.
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, lm_config) == 512);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, decoding_method) == 528);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, max_active_paths) == 536);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, hotwords_file) == 544);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, hotwords_score) == 552);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, rule_fsts) == 560);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, rule_fars) == 568);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, blank_penalty) == 576);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, hr) == 584);
// Three pointers after 584 give 608, and the 16 bytes of this last struct end the config at 624.
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, ctc_fst_decoder_config) == 608);

// With the offsets below this covers the whole struct: model is first, so it lies at 0, and the
// 8-byte provider at 16 reaches the end at 24.
static_assert(sizeof(SherpaOnnxSpeakerEmbeddingExtractorConfig) == 24);
static_assert(offsetof(SherpaOnnxSpeakerEmbeddingExtractorConfig, num_threads) == 8);
static_assert(offsetof(SherpaOnnxSpeakerEmbeddingExtractorConfig, debug) == 12);
static_assert(offsetof(SherpaOnnxSpeakerEmbeddingExtractorConfig, provider) == 16);
#endif
