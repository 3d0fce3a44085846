#pragma once

#include "core/rx/rx.h"
#include "data/app_database.h"
#include "shared/ports/view_context.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <memory>
#include <optional>

// The lecture page's operations on the lecture's files and row: the transcript's export, sharing the
// audio, deleting the audio only, renaming and deleting the lecture. It holds only the container,
// through which it reaches the database, the export service and the player; each operation talks to the
// student through the page's context and shows its outcome itself, only while the page is shown. The
// rows an operation writes outlive the page: a write that has started finishes when the page closes.
class LectureFileActions {
 public:
  // Lets go of the lecture's audio before a file of it is deleted (the page stops its player).
  using ReleasePlayer = std::function<QCoro::Task<void>()>;

  explicit LectureFileActions(rx::ProviderContainer& container) : container_(container) {}
  virtual ~LectureFileActions() = default;
  LectureFileActions(const LectureFileActions&) = delete;
  LectureFileActions& operator=(const LectureFileActions&) = delete;

  // Writes the transcript as SRT or plain text and hands the file to the share sheet anchored at
  // `origin`; without a share sheet or file manager a snack bar names where the file is.
  virtual QCoro::Task<void> exportTranscript(std::shared_ptr<ViewContext> context, qint64 recordingId, bool srt,
                                             QPointer<QQuickItem> origin);
  // Shares the lecture's audio file (pausing playback first); a missing path or file is said in a snack.
  virtual QCoro::Task<void> shareAudio(std::shared_ptr<ViewContext> context, qint64 recordingId,
                                       QPointer<QQuickItem> origin);
  // After the red confirmation: releases the player, deletes the audio file when it is the
  // application's own and clears the stored path. True when the path was cleared.
  virtual QCoro::Task<bool> deleteAudio(std::shared_ptr<ViewContext> context, qint64 recordingId,
                                        ReleasePlayer releasePlayer);
  // Asks for a new title and stores a changed one; nothing without a recording.
  virtual QCoro::Task<void> rename(std::shared_ptr<ViewContext> context, std::optional<Recording> recording);
  // After the red confirmation: releases the player, deletes the lecture's rows and its own audio file,
  // then leaves the page.
  virtual QCoro::Task<void> deleteLecture(std::shared_ptr<ViewContext> context, qint64 recordingId,
                                          ReleasePlayer releasePlayer);

 private:
  rx::ProviderContainer& container_;
};

extern const rx::Provider<std::shared_ptr<LectureFileActions>> lectureFileActionsProvider;
