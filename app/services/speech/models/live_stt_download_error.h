#pragma once

#include "core/app_error.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <string>

// How a download of a model set fails: cancelled, a failed attempt (with whether another may mend it and
// what happened), or a set the recogniser refused.

// A download ended by LiveSttModel::cancel(); callers show no error for it.
class LiveSttDownloadCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "LiveSttDownloadCancelled"; }
};

// A failed download attempt: a network failure, a time-out, a bad status, a body that is not the whole
// file, a file that cannot be written, a file that is not the published one. `retryable()` tells whether
// another attempt may mend it; `cause()` what happened, for the words the screens use.
class LiveSttDownloadError : public AppError {
 public:
  enum class Retry { worthIt, futile };
  enum class Cause {
    other,
    serverStatus,  // the server answered with a status that is not the file (httpStatus())
    noAnswer,        // no answer in time, or no answer at all
    refused,         // the server refused the connection from the download's first request on
    connectionLost,  // the server began to send the file and the transfer broke off before its end, or
                     // refused the connection after it had answered in the download
    diskFull,        // the disk had no room left for the file
    damaged,         // a file that is not the catalogued one and that the recogniser refuses, or a refused set
    otherVersion,    // from an address the user set: files the recogniser refuses (settings() names the keys)
    checkNotRun,     // the recogniser worker that was to check the files did not start (not a verdict on them)
    lockUnusable,    // the folder's lock file is something this user cannot use (file() names it)
    foreignFile,     // in a shared model root: a file that is not the published one, or that another account
                     // may change, which this account cannot remove (file() names it)
    untrustedFolder,  // in a model root other accounts can write: a folder (or file) on the way to the models
                      // that another account owns or may change (file() names it); an administrator must mend it
    cannotCheck,      // in such a root: who may change a folder or file could not be checked (file() names it)
  };
  explicit LiveSttDownloadError(const std::string& message, Retry retry = Retry::worthIt, Cause cause = Cause::other,
                                int httpStatus = 0)
      : AppError(message), retry_(retry), cause_(cause), httpStatus_(httpStatus) {}

  bool retryable() const { return retry_ == Retry::worthIt; }
  Cause cause() const { return cause_; }
  int httpStatus() const { return httpStatus_; }
  // Of an `otherVersion` failure: the preference keys of the addresses the refused files came from.
  const QStringList& settings() const { return settings_; }
  void setSettings(QStringList keys) { settings_ = std::move(keys); }
  // Of a `lockUnusable`, `foreignFile`, `untrustedFolder` or `cannotCheck` failure: the path concerned.
  const QString& file() const { return file_; }
  void setFile(QString path) { file_ = std::move(path); }
  // Of an `untrustedFolder` failure: what is wrong with file(). Another ordinary account owns it (only
  // then may the words ask an administrator to remove it); others may change it, or a folder the system
  // owns is not the administrators' alone (it is mended, never removed); or it is a link or junction.
  enum class Standing { anotherAccount, openToOthers, link };
  Standing standing() const { return standing_; }
  void setStanding(Standing standing) { standing_ = standing; }

 private:
  Retry retry_;
  Cause cause_;
  int httpStatus_;
  QStringList settings_;
  QString file_;
  Standing standing_ = Standing::anotherAccount;
};

// In a model root every user shares: a file under a name of the set (or of this account's download) that
// may not be used and that this account cannot remove.
inline LiveSttDownloadError liveSttForeignFileError(const QString& path) {
  LiveSttDownloadError error("the shared model folder holds " + path.toStdString() +
                                 ", which is not the published file or which another account may change, and this "
                                 "account cannot remove it",
                             LiveSttDownloadError::Retry::futile, LiveSttDownloadError::Cause::foreignFile);
  error.setFile(path);
  return error;
}

// The recogniser refused a set (or a file of it) when it loaded it: a verdict on the files. Thrown by
// LiveSttModelOptions::checkLoad; any other failure of checkLoad means that the load could not be made
// (the recogniser worker did not start) and says nothing of the files.
class LiveSttSetRefused : public AppError {
 public:
  using AppError::AppError;
};

// The server's answer was not the file: "HTTP 404", "Invalid resume", "Incomplete download", ...
class LiveSttHttpException : public LiveSttDownloadError {
 public:
  using LiveSttDownloadError::LiveSttDownloadError;
};

// No response head, or no body data, within the time-out; or an attempt that took longer than its
// overall limit.
class LiveSttTimeoutException : public LiveSttDownloadError {
 public:
  using LiveSttDownloadError::LiveSttDownloadError;
};

// The server's file is larger than the file's cap (LiveSttModel::maxFileBytes): it is not the model, so
// the download ends without another attempt.
class LiveSttFileTooLargeException : public LiveSttHttpException {
 public:
  explicit LiveSttFileTooLargeException(const std::string& message) : LiveSttHttpException(message, Retry::futile) {}
};
