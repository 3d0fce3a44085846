/*
 * Turns the loaded lecture data and a few page flags into what the lecture page shows: title,
 * menu, guide and the variant lists it binds. The functions keep no state; a result depends on the
 * arguments and, for labels, on the current localization. Menu entries travel to the page as
 * strings: menuItems writes them with menuValue, and menuChoice reads a chosen one back through
 * the same mapping.
 */
#include "features/lecture/presentation/lecture_detail_rules.h"

#include "l10n/l10n.h"

namespace lecture_detail {

QString lectureTitle(const rx::AsyncValue<LectureDetail>& state) {
  // The error is tested before the value, so a failed load gives the general title even if the
  // state still carried earlier data.
  if (!state.hasError()) {
    if (const LectureDetail* detail = state.valueOrNull(); detail != nullptr && detail->recording) {
      return detail->recording->title();
    }
  }
  return l10n::tr().tabLectures();
}

namespace {

// menuChoice searches this list. A choice added to the enum and the menu but not here would be
// shown, yet choosing it would do nothing.
constexpr MenuChoice kMenuChoices[] = {MenuChoice::rename,       MenuChoice::diagram,    MenuChoice::exportTxt,
                                       MenuChoice::exportSrt,    MenuChoice::shareAudio, MenuChoice::deleteAudio,
                                       MenuChoice::deleteLecture};

}  // namespace

QString menuValue(MenuChoice choice) {
  switch (choice) {
    case MenuChoice::rename:
      return QStringLiteral("rename");
    case MenuChoice::diagram:
      return QStringLiteral("diagram");
    case MenuChoice::exportTxt:
      return QStringLiteral("txt");
    case MenuChoice::exportSrt:
      return QStringLiteral("srt");
    case MenuChoice::shareAudio:
      return QStringLiteral("share_audio");
    case MenuChoice::deleteAudio:
      return QStringLiteral("delete_audio");
    case MenuChoice::deleteLecture:
      return QStringLiteral("delete");
  }
  // No enumerator gets here. The switch has no default, so that a compiler with switch warnings on
  // can point out a choice without a case.
  return {};
}

std::optional<MenuChoice> menuChoice(const QString& value) {
  for (const MenuChoice choice : kMenuChoices) {
    // The match is exact and case-sensitive: "txt" gives exportTxt, "TXT" gives none.
    if (menuValue(choice) == value) return choice;
  }
  return std::nullopt;
}

QList<MenuItem> menuItems(const LectureDetail* detail, bool generatingDiagram) {
  const AppLocalizations& t = l10n::tr();
  QList<MenuItem> items;
  items.append({menuValue(MenuChoice::rename), t.rename()});
  if (detail != nullptr && detail->summary) {
    if (generatingDiagram) {
      // The false is `enabled`: the entry keeps its value and place and only its label changes
      // while a drawing runs.
      items.append({menuValue(MenuChoice::diagram), t.diagramGenerating(), false});
    } else {
      items.append({menuValue(MenuChoice::diagram),
                    detail->summary->hasDiagram() ? t.regenerateDiagram() : t.generateDiagram()});
    }
  }
  items.append({menuValue(MenuChoice::exportTxt), t.exportTxt()});
  items.append({menuValue(MenuChoice::exportSrt), t.exportSrt()});
  // The stored path decides here, not whether its file exists.
  if (detail != nullptr && detail->recording && !detail->recording->audioPath().isEmpty()) {
    items.append({menuValue(MenuChoice::shareAudio), t.shareAudioFile()});
    items.append({menuValue(MenuChoice::deleteAudio), t.deleteAudioKeepTranscript()});
  }
  items.append({menuValue(MenuChoice::deleteLecture), t.deleteLecture()});
  return items;
}

bool hasAiSummary(const std::optional<LectureSummaryResult>& summary) {
  return summary && (!summary->overview().isEmpty() || !summary->keyPoints().isEmpty());
}

bool recordingUnfinished(const Recording& recording) { return recording.status() == QLatin1String("recording"); }

bool showWorkflow(const std::optional<LectureWorkflowFlags>& flags, std::optional<bool> audioAvailable,
                  bool hasSegments, bool hasAiSummary, bool generatingSummary) {
  if (!flags || !audioAvailable) return false;
  // Only the lack of both hides the guide: a transcript without audio, or audio without a
  // transcript, still passes.
  if (!hasSegments && !*audioAvailable) return false;
  if (hasAiSummary) return generatingSummary;
  return true;
}

QString audioSignature(const QString& audioPath, const QStringList& partPaths) {
  // Path "a.m4a" with parts "p1" and "p2" gives "a.m4a#p1|p2", without parts "a.m4a#". An added
  // part thus changes the signature and makes LectureAudioCheck check again.
  return audioPath + QLatin1Char('#') + partPaths.join(QLatin1Char('|'));
}

GuideBusy guideBusy(bool cloudBusy, bool generatingSummary) {
  if (cloudBusy) return {LectureWorkflowStep::whisper, l10n::tr().chatgptTranscribing()};
  if (generatingSummary) return {LectureWorkflowStep::generate, l10n::tr().analyzingRecording()};
  return {};
}

QVariantList menuItemsAsVariant(const QList<MenuItem>& items) {
  QVariantList list;
  for (const MenuItem& item : items) {
    // The page finds these values by key, so a key renamed here has to be renamed there too.
    list.append(QVariantMap{{QStringLiteral("value"), item.value},
                            {QStringLiteral("label"), item.label},
                            {QStringLiteral("enabled"), item.enabled}});
  }
  return list;
}

QVariantList playbackClipsAsVariant(const LectureDetail* detail) {
  QVariantList clips;
  if (detail == nullptr) return clips;
  for (const PlaybackClip& clip : detail->playbackClips()) {
    clips.append(QVariantMap{{QStringLiteral("path"), clip.path}, {QStringLiteral("durationMs"), clip.durationMs}});
  }
  return clips;
}

QVariantList segmentsAsVariant(const LectureDetail* detail) {
  QVariantList segments;
  if (detail == nullptr) return segments;
  // The list keeps the order of detail->segments.
  for (const TranscriptSegment& segment : detail->segments) {
    segments.append(QVariantMap{{QStringLiteral("segmentId"), segment.id()},
                                {QStringLiteral("startMs"), segment.startMs()},
                                {QStringLiteral("text"), segment.originalText()}});
  }
  return segments;
}

}  // namespace lecture_detail
