// The nine plug-in registration functions of the smoke program. Each one records which registrar it was
// given, so the test sees the order and that every function got its own plug-in's registrar.

#include "../plugin_registration.h"
#include "stand_in_engine.h"

extern "C" {
void SecureStorePluginRegisterWithRegistrar(EnginePluginRegistrar* r) { recordPluginRegistration(r, "secure_store"); }
void TextToSpeechPluginRegisterWithRegistrar(EnginePluginRegistrar* r) {
  recordPluginRegistration(r, "text_to_speech");
}
void AudioPlaybackPluginRegisterWithRegistrar(EnginePluginRegistrar* r) {
  recordPluginRegistration(r, "audio_playback");
}
void PermissionsPluginRegisterWithRegistrar(EnginePluginRegistrar* r) { recordPluginRegistration(r, "permissions"); }
void AudioRecorderPluginRegisterWithRegistrar(EnginePluginRegistrar* r) {
  recordPluginRegistration(r, "audio_recorder");
}
void SharePluginRegisterWithRegistrar(EnginePluginRegistrar* r) { recordPluginRegistration(r, "share"); }
void SpeechRecognitionPluginRegisterWithRegistrar(EnginePluginRegistrar* r) {
  recordPluginRegistration(r, "speech_recognition");
}
void SqlitePluginRegisterWithRegistrar(EnginePluginRegistrar* r) { recordPluginRegistration(r, "sqlite"); }
void UrlLauncherPluginRegisterWithRegistrar(EnginePluginRegistrar* r) { recordPluginRegistration(r, "url_launcher"); }
}
