/*
 * Defines the logging categories under the names that filter rules match. A category that is used
 * needs one definition in the program, next to its declaration in the header.
 */
#include "core/log_categories.h"

Q_LOGGING_CATEGORY(lcApp, "tallowin.app")
Q_LOGGING_CATEGORY(lcRx, "tallowin.rx")
Q_LOGGING_CATEGORY(lcLocale, "tallowin.locale")
Q_LOGGING_CATEGORY(lcPrefs, "tallowin.prefs")
Q_LOGGING_CATEGORY(lcKeepAwake, "tallowin.keepawake")
Q_LOGGING_CATEGORY(lcDb, "tallowin.db")
Q_LOGGING_CATEGORY(lcAppData, "tallowin.app-data")
Q_LOGGING_CATEGORY(lcAiSettings, "tallowin.ai-settings")
Q_LOGGING_CATEGORY(lcTls, "tallowin.tls")
Q_LOGGING_CATEGORY(lcAccount, "tallowin.account")
Q_LOGGING_CATEGORY(lcRecording, "tallowin.recording")
