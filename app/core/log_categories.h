#pragma once

// One logging category per area, so that an area's lines can be switched on or off with
// QT_LOGGING_RULES (for example "tallowin.db.warning=false"). A line's own text stays as written,
// including its "[area]" prefix.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)         // tallowin.app: the entry and the root view
Q_DECLARE_LOGGING_CATEGORY(lcRx)          // tallowin.rx: the provider container
Q_DECLARE_LOGGING_CATEGORY(lcLocale)      // tallowin.locale: language preferences
Q_DECLARE_LOGGING_CATEGORY(lcPrefs)       // tallowin.prefs: the preference store
Q_DECLARE_LOGGING_CATEGORY(lcKeepAwake)   // tallowin.keepawake: keep-awake while capturing
Q_DECLARE_LOGGING_CATEGORY(lcDb)          // tallowin.db: the local database and its wipe
Q_DECLARE_LOGGING_CATEGORY(lcAppData)     // tallowin.app-data: the data root and the move of old data
Q_DECLARE_LOGGING_CATEGORY(lcAiSettings)  // tallowin.ai-settings: AI keys and settings
Q_DECLARE_LOGGING_CATEGORY(lcAiGateway)   // tallowin.ai-gateway: retries and sign-in refreshes of AI requests
Q_DECLARE_LOGGING_CATEGORY(lcAiSummary)   // tallowin.ai-summary: lecture summaries cut to what the app keeps
Q_DECLARE_LOGGING_CATEGORY(lcTls)         // tallowin.tls: trusted roots of the HTTP clients
Q_DECLARE_LOGGING_CATEGORY(lcAccount)     // tallowin.account: the member account and its storage
Q_DECLARE_LOGGING_CATEGORY(lcScreen)      // tallowin.screen: flows of the screens and their widgets
Q_DECLARE_LOGGING_CATEGORY(lcImport)      // tallowin.import: audio files handed over by other apps
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)      // tallowin.speech: live transcription providers
Q_DECLARE_LOGGING_CATEGORY(lcSpeaker)     // tallowin.speaker: speaker embeddings and their model
Q_DECLARE_LOGGING_CATEGORY(lcRecording)   // tallowin.recording: capture, its file, the session and its writes
Q_DECLARE_LOGGING_CATEGORY(lcCourses)     // tallowin.courses: courses and what is deleted with them
