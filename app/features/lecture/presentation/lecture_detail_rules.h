#pragma once

#include "core/rx/async_value.h"
#include "features/lecture/providers/lecture_detail_provider.h"
#include "features/lecture/providers/lecture_workflow_store.h"
#include "features/lecture/widgets/lecture_workflow_guide_state.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// The lecture screen's rules, apart from its view model so that tables of cases can test them.
namespace lecture_detail {

// The app bar's title: the recording's title while loaded data with a recording are shown (also while
// they load again), else "Classes" (loading, failed, or no such recording).
QString lectureTitle(const rx::AsyncValue<LectureDetail>& state);

// What an entry of the app bar's menu does.
enum class MenuChoice { rename, diagram, exportTxt, exportSrt, shareAudio, deleteAudio, deleteLecture };

// The value that names the choice in the menu (and the entry's item, "menu_" + value): "rename", "diagram",
// "txt", "srt", "share_audio", "delete_audio" or "delete".
QString menuValue(MenuChoice choice);
// The choice a value names; none for a value of no entry.
std::optional<MenuChoice> menuChoice(const QString& value);

// One entry of the app bar's menu.
struct MenuItem {
  QString value;  // menuValue of its choice
  QString label;
  bool enabled = true;

  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// The menu for the data shown at this moment (null while loading or after a failure), in its order:
// rename; the diagram entry when a summary is loaded (disabled while a diagram is generated); the two
// exports; sharing and deleting the audio when the recording has an audio path; deleting the lecture.
QList<MenuItem> menuItems(const LectureDetail* detail, bool generatingDiagram);

// What the page binds: {value, label, enabled} per menu entry; {path, durationMs} per audio part and
// {segmentId, startMs, text} per segment of the data shown (none without data).
QVariantList menuItemsAsVariant(const QList<MenuItem>& items);
QVariantList playbackClipsAsVariant(const LectureDetail* detail);
QVariantList segmentsAsVariant(const LectureDetail* detail);

// A summary worth calling an AI summary: it has an overview or key points (exam points added by hand
// alone do not count).
bool hasAiSummary(const std::optional<LectureSummaryResult>& summary);

// Whether the recording's row still says "recording": a recording under way, or one whose stop could not
// complete its row (the next start of the application finishes it from its file). Its audio is not final:
// the page neither sends it to a cloud transcription nor summarises it.
bool recordingUnfinished(const Recording& recording);

// Whether the workflow guide shows: not before the flags and the audio check have arrived, not for a
// lecture without segments or audio, and once an AI summary exists only while a new one is generated.
bool showWorkflow(const std::optional<LectureWorkflowFlags>& flags, std::optional<bool> audioAvailable,
                  bool hasSegments, bool hasAiSummary, bool generatingSummary);

// What the audio check is computed for: the recording's audio path, "#", the parts' paths joined by "|".
QString audioSignature(const QString& audioPath, const QStringList& partPaths);

// The guide's running step and its button text.
struct GuideBusy {
  std::optional<LectureWorkflowStep> step;
  QString label;

  friend bool operator==(const GuideBusy&, const GuideBusy&) = default;
};

// A cloud transcription anywhere in the application runs the first step ("AI transcribing…"); else a
// summary being generated runs the second ("Analyzing this recording…"); else nothing runs.
GuideBusy guideBusy(bool cloudBusy, bool generatingSummary);

}  // namespace lecture_detail
