#pragma once

#include "engine_embedding.h"

#include <array>

// Each native plug-in is a library of its own that exports one registration function.
extern "C" {
void SecureStorePluginRegisterWithRegistrar(EnginePluginRegistrar* registrar);
void TextToSpeechPluginRegisterWithRegistrar(EnginePluginRegistrar* registrar);
void AudioPlaybackPluginRegisterWithRegistrar(EnginePluginRegistrar* registrar);
void PermissionsPluginRegisterWithRegistrar(EnginePluginRegistrar* registrar);
void AudioRecorderPluginRegisterWithRegistrar(EnginePluginRegistrar* registrar);
void SharePluginRegisterWithRegistrar(EnginePluginRegistrar* registrar);
void SpeechRecognitionPluginRegisterWithRegistrar(EnginePluginRegistrar* registrar);
void SqlitePluginRegisterWithRegistrar(EnginePluginRegistrar* registrar);
void UrlLauncherPluginRegisterWithRegistrar(EnginePluginRegistrar* registrar);
}

struct NativePlugin {
  const char* name;  // the plug-in's registration name
  void (*registerWithRegistrar)(EnginePluginRegistrar*);
};

// The native plug-ins in the order they are registered.
inline constexpr std::array<NativePlugin, 9> kNativePlugins{{
    {"secure_store", SecureStorePluginRegisterWithRegistrar},
    {"text_to_speech", TextToSpeechPluginRegisterWithRegistrar},
    {"audio_playback", AudioPlaybackPluginRegisterWithRegistrar},
    {"permissions", PermissionsPluginRegisterWithRegistrar},
    {"audio_recorder", AudioRecorderPluginRegisterWithRegistrar},
    {"share", SharePluginRegisterWithRegistrar},
    {"speech_recognition", SpeechRecognitionPluginRegisterWithRegistrar},
    {"sqlite", SqlitePluginRegisterWithRegistrar},
    {"url_launcher", UrlLauncherPluginRegisterWithRegistrar},
}};

// Registers every native plug-in with `engine`, in the order of kNativePlugins: each plug-in's
// registration function gets the engine's registrar for the plug-in's name.
void registerPlugins(Engine& engine);
