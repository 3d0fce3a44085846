#include "services/lectures/lecture_merge_service.h"

#include "core/background_call.h"
#include "core/text_trim.h"
#include "data/repositories/recording_repository.h"
#include "l10n/l10n.h"
#include "platform/player/audio_playback_backend.h"
#include "platform/player/audio_player.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/wav_pcm.h"
#include "services/storage/app_data_dir.h"
#include "services/storage/audio_path_service.h"
#include "services/storage/file_copy.h"

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace {

const QString kMergedMarker = QStringLiteral("merged_");
// A merged WAV this much shorter than the lecture's duration lost part of its sources' audio.
constexpr qint64 kRepairSlackMs = 15000;
// A source's transcript running past its audio by less than this gets no silence part of its own.
constexpr qint64 kMinGapPartMs = 1000;

// One audio file of a source: its absolute path, its length and whether it is app PCM.
struct MergeClip {
  QString abs;
  qint64 lengthMs = 0;
  bool appPcm = false;
};

// One lecture being merged, with its clips in play order and its length on the merged timeline.
struct MergeSource {
  Recording recording;
  QList<MergeClip> clips;
  qint64 lengthMs = 0;

  qint64 audioMs() const {
    qint64 sum = 0;
    for (const MergeClip& clip : clips) sum += clip.lengthMs;
    return sum;
  }
};

qint64 wholeSecondsUp(qint64 ms) { return (ms + 999) / 1000; }

QString recordingsFolder(const QString& root) { return root + QStringLiteral("/recordings"); }

// The absolute path of a stored audio path: relative paths lie below the data root; an absolute path
// that no longer exists is re-rooted when it names a file of a "recordings" or "uploads" folder.
QString resolveAudioPath(const QString& root, const QString& stored) {
  if (!AudioPathService::isAbsolute(stored)) {
    return AudioPathService::normalize(root + QLatin1Char('/') + stored);
  }
  if (QFileInfo::exists(stored)) return stored;
  const QString storedForm = AudioPathService::storedPathUnder(stored, root);
  if (!AudioPathService::isAbsolute(storedForm)) {
    return AudioPathService::normalize(root + QLatin1Char('/') + storedForm);
  }
  return stored;
}

// The facts of an audio file that exists, nothing for a missing one or one that is no WAV.
QCoro::Task<std::optional<WavInfo>> inspectIfPresent(QString path) {
  if (path.isEmpty() || !QFileInfo::exists(path)) co_return std::nullopt;
  co_return co_await WavPcm::inspectFile(path);
}

QCoro::Task<std::optional<MergeClip>> makeClip(QString root, QString stored, qint64 fallbackMs,
                                               LectureMergeService::DurationProbe probe) {
  const QString abs = resolveAudioPath(root, stored);
  if (!QFileInfo::exists(abs)) co_return std::nullopt;
  const std::optional<WavInfo> info = co_await WavPcm::inspectFile(abs);
  if (info && info->matchesAppPcm()) {
    if (info->durationMs() <= 0) co_return std::nullopt;
    co_return MergeClip{abs, info->durationMs(), true};
  }
  const int seconds = co_await probe(abs);
  const qint64 lengthMs = seconds > 0 ? qint64(seconds) * 1000 : std::max<qint64>(fallbackMs, 0);
  co_return MergeClip{abs, lengthMs, false};
}

QCoro::Task<MergeSource> buildSource(AppDatabase& tx, QString root, Recording recording,
                                     LectureMergeService::DurationProbe probe) {
  MergeSource source{recording, {}, 0};
  const RecordingAudioPartsTable& parts = tx.recordingAudioParts();
  const SelectQuery partQuery = SelectQuery(parts.recordingId.equals(recording.id())).orderBy(parts.sortOrder.asc());
  const std::vector<RecordingAudioPart> partRows = co_await parts.select(partQuery);
  if (!partRows.empty()) {
    for (const RecordingAudioPart& part : partRows) {
      const std::optional<MergeClip> clip = co_await makeClip(root, part.audioPath(), part.durationMs(), probe);
      if (clip) source.clips << *clip;
    }
  } else if (!recording.audioPath().isEmpty()) {
    const std::optional<MergeClip> clip =
        co_await makeClip(root, recording.audioPath(), recording.durationSec() * 1000, probe);
    if (clip) source.clips << *clip;
  }

  // The transcript's reach: the latest start or end of its segments, read as one aggregate rather than
  // mapping a thousand rows.
  const TranscriptSegmentsTable& segments = tx.transcriptSegments();
  const QString sql = QStringLiteral("SELECT MAX(%1), MAX(%2) FROM %3 WHERE %4 = ?")
                          .arg(quotedIdentifier(segments.startMs.name()), quotedIdentifier(segments.endMs.name()),
                               quotedIdentifier(segments.sqlName()), quotedIdentifier(segments.recordingId.name()));
  std::vector<SqlValue> args;
  args.emplace_back(recording.id());
  const SqlResult reach = co_await tx.customSelect(sql, std::move(args));
  qint64 length = std::max(source.audioMs(), recording.durationSec() * 1000);
  for (const SqlValue& value : reach.rows.at(0)) {
    if (!value.isNull()) length = std::max(length, value.integer());
  }
  source.lengthMs = length;
  co_return source;
}

QString quoted(const QString& name) { return quotedIdentifier(name); }

// Moves one source's segments, bookmarks and emphasis marks to the new lecture (times shifted by
// `offset`), shifts the times of knowledge nodes taken from its segments, and copies its materials. Runs
// whole on the database worker. A long lecture has a thousand segments or more, so the shifts are one
// statement per table rather than one per row; their text is made of the schema's names alone and every
// value is bound.
QCoro::Task<void> moveSourceRows(DatabaseTables& db, qint64 sourceId, qint64 newId, qint64 offset) {
  const TranscriptSegmentsTable& segments = db.transcriptSegments();
  if (offset != 0) {
    // Before the segments move: the nodes are found through the source's segments.
    const KnowledgeNodesTable& nodes = db.knowledgeNodes();
    const QString sql =
        QStringLiteral("UPDATE %1 SET %2 = %2 + ? WHERE %2 IS NOT NULL AND %3 IN (SELECT %4 FROM %5 WHERE %6 = ?)")
            .arg(quoted(nodes.sqlName()), quoted(nodes.sourceMs.name()), quoted(nodes.sourceSegmentId.name()),
                 quoted(segments.id.name()), quoted(segments.sqlName()), quoted(segments.recordingId.name()));
    std::vector<SqlValue> args;
    args.emplace_back(offset);
    args.emplace_back(sourceId);
    SqlStatement statement{sql, std::move(args)};
    co_await nodes.executor().execute(std::move(statement));
  }

  {
    // An end of 0 means "not known" and stays 0.
    const QString sql =
        QStringLiteral("UPDATE %1 SET %2 = ?, %3 = %3 + ?, %4 = CASE WHEN %4 > 0 THEN %4 + ? ELSE 0 END WHERE %2 = ?")
            .arg(quoted(segments.sqlName()), quoted(segments.recordingId.name()), quoted(segments.startMs.name()),
                 quoted(segments.endMs.name()));
    std::vector<SqlValue> args;
    args.emplace_back(newId);
    args.emplace_back(offset);
    args.emplace_back(offset);
    args.emplace_back(sourceId);
    SqlStatement statement{sql, std::move(args)};
    co_await segments.executor().execute(std::move(statement));
  }

  {
    const BookmarksTable& bookmarks = db.bookmarks();
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = ?, %3 = %3 + ? WHERE %2 = ?")
                            .arg(quoted(bookmarks.sqlName()), quoted(bookmarks.recordingId.name()),
                                 quoted(bookmarks.timestampMs.name()));
    std::vector<SqlValue> args;
    args.emplace_back(newId);
    args.emplace_back(offset);
    args.emplace_back(sourceId);
    SqlStatement statement{sql, std::move(args)};
    co_await bookmarks.executor().execute(std::move(statement));
  }

  const EmphasisMarksTable& marks = db.emphasisMarks();
  EmphasisMarksCompanion movedMarks;
  movedMarks.recordingId = newId;
  const SqlFilter ofSource = marks.recordingId.equals(sourceId);
  co_await marks.update(movedMarks, ofSource);

  const RecordingMaterialsTable& materials = db.recordingMaterials();
  const SelectQuery materialQuery(materials.recordingId.equals(sourceId));
  const std::vector<RecordingMaterial> materialRows = co_await materials.select(materialQuery);
  for (const RecordingMaterial& material : materialRows) {
    const RecordingMaterialsCompanion copy = RecordingMaterialsCompanion::insert(newId, material.courseBookId());
    co_await materials.insertOrIgnore(copy);
  }
}

void removeFiles(const QStringList& paths) {
  for (const QString& path : paths) QFile::remove(path);
}

// Creates a new empty WAV file of its own in the folder ("<stem>.wav", or "<stem>_<n>.wav" when another
// merge of the same millisecond holds that name) and returns its path; the join then writes into it.
QCoro::Task<QString> createAudioFile(QString folder, QString stem) {
  auto create = [folder, stem] {
    makeAudioFolder(folder);
    return file_copy::createUniqueFile(folder, stem, QStringLiteral(".wav"));
  };
  QCoro::Task<QString> created = background::run(std::move(create));
  co_return co_await std::move(created);
}

QCoro::Task<int> probeWithPlayer(QString path) {
  AudioPlaybackService::PlayerFactory makePlayer = [] { return AudioPlaybackBackend::createSilentPlayer(); };
  co_return co_await AudioPlaybackService::probeDurationSec(path, makePlayer);
}

}  // namespace

LectureMergeService::LectureMergeService(std::shared_ptr<AppDatabase> database, DurationProbe probe,
                                         std::shared_ptr<const Clock> clock)
    : database_(std::move(database)),
      probe_(probe ? std::move(probe) : DurationProbe(probeWithPlayer)),
      clock_(clock ? std::move(clock) : Clock::system()) {}

QCoro::Task<qint64> LectureMergeService::mergeLectures(qint64 courseId, QList<qint64> recordingIds, QString title) {
  QList<qint64> ids;
  for (qint64 id : recordingIds) {
    if (!ids.contains(id)) ids << id;
  }
  if (ids.size() < 2) throw LectureMergeError(l10n::tr().mergeNeedTwo());

  // The files this merge wrote, removed again when it fails: the rollback restores the rows, this the
  // recordings folder.
  auto written = std::make_shared<QStringList>();
  qint64 newId = 0;
  std::exception_ptr failure;
  try {
    std::function<QCoro::Task<void>(AppDatabase&)> body = [&](AppDatabase& tx) -> QCoro::Task<void> {
      newId = co_await mergeInTransaction(tx, courseId, ids, title, written);
    };
    co_await database_->transaction(body);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    removeFiles(*written);
    std::rethrow_exception(failure);
  }
  co_return newId;
}

QCoro::Task<qint64> LectureMergeService::mergeInTransaction(AppDatabase& tx, qint64 courseId, QList<qint64> ids,
                                                            QString title, std::shared_ptr<QStringList> written) {
  // The sources: every id must name a lecture that is not deleted, linked to this course.
  const RecordingsTable& recordings = tx.recordings();
  const SelectQuery sourceQuery(recordings.id.isIn(ids) && RecordingRepository::listed(recordings));
  std::vector<Recording> rows = co_await recordings.select(sourceQuery);
  if (rows.size() != std::size_t(ids.size())) throw LectureMergeError(l10n::tr().mergeNotFound());
  const LectureCoursesTable& lectureCourses = tx.lectureCourses();
  const SelectQuery linkQuery(lectureCourses.recordingId.isIn(ids));
  const std::vector<LectureCourse> links = co_await lectureCourses.select(linkQuery);
  const bool allInCourse = std::all_of(links.begin(), links.end(),
                                       [courseId](const LectureCourse& link) { return link.courseId() == courseId; });
  if (links.size() != std::size_t(ids.size()) || !allInCourse) throw LectureMergeError(l10n::tr().mergeSameCourse());

  // Merge order: oldest first (the id settles lectures recorded in the same second).
  std::sort(rows.begin(), rows.end(), [](const Recording& a, const Recording& b) {
    if (a.createdAt() != b.createdAt()) return a.createdAt() < b.createdAt();
    return a.id() < b.id();
  });

  const QString root = co_await AppDataDir::path();
  QList<MergeSource> sources;
  qint64 total = 0;
  for (const Recording& row : rows) {
    MergeSource source = co_await buildSource(tx, root, row, probe_);
    total += source.lengthMs;
    sources << std::move(source);
  }

  const Recording& first = sources.front().recording;
  const QString trimmed = trimText(title);
  const QString newTitle = trimmed.isEmpty() ? l10n::tr().mergedTitle(first.title()) : trimmed;
  RecordingsCompanion::InsertOptions options;
  options.durationSec = wholeSecondsUp(total);
  options.language = first.language();
  options.translateEnabled = first.translateEnabled();
  options.translateTargetLang = first.translateTargetLang();
  options.status = QStringLiteral("completed");
  const RecordingsCompanion inserted = RecordingsCompanion::insert(
      first.workspaceId(), first.creatorId(), newTitle, QStringLiteral("audio"), first.createdAt(), options);
  const qint64 newId = co_await recordings.insert(inserted);
  const LectureCoursesCompanion link = LectureCoursesCompanion::insert(newId, courseId);
  co_await lectureCourses.insert(link);

  // The audio: one WAV when every clip is app PCM, else the clips as parts with silence between sources.
  bool anyClip = false;
  bool allAppPcm = true;
  for (const MergeSource& source : sources) {
    for (const MergeClip& clip : source.clips) {
      anyClip = true;
      allAppPcm = allAppPcm && clip.appPcm;
    }
  }
  if (anyClip) {
    const qint64 stamp = clock_->epochMs();
    const QString folder = recordingsFolder(root);
    if (allAppPcm) {
      QList<WavConcatEntry> entries;
      for (const MergeSource& source : sources) {
        for (const MergeClip& clip : source.clips) entries << WavConcatEntry::file(clip.abs);
        const qint64 missing = source.lengthMs - source.audioMs();
        if (missing > 0) entries << WavConcatEntry::gap(missing);
      }
      const QString stem = QStringLiteral("merged_%1").arg(stamp);
      const QString out = co_await createAudioFile(folder, stem);
      written->append(out);
      co_await WavPcm::concatEntries(entries, out);
      const std::optional<WavInfo> info = co_await WavPcm::inspectFile(out);
      RecordingsCompanion audio;
      audio.audioPath = AudioPathService::storedPathUnder(out, root);
      audio.durationSec = wholeSecondsUp(info ? info->durationMs() : 0);
      const SqlFilter self = recordings.id.equals(newId);
      co_await recordings.update(audio, self);
    } else {
      const RecordingAudioPartsTable& parts = tx.recordingAudioParts();
      qint64 n = 0;
      for (qsizetype i = 0; i < sources.size(); ++i) {
        const MergeSource& source = sources[i];
        for (const MergeClip& clip : source.clips) {
          const RecordingAudioPartsCompanion part = RecordingAudioPartsCompanion::insert(
              newId, n, AudioPathService::storedPathUnder(clip.abs, root), clip.lengthMs);
          co_await parts.insert(part);
          ++n;
        }
        const qint64 missing = source.lengthMs - source.audioMs();
        if (i + 1 == sources.size() || missing < kMinGapPartMs) continue;
        const QString gapStem = QStringLiteral("merged_gap_%1_%2").arg(stamp).arg(n);
        const QString gapPath = co_await createAudioFile(folder, gapStem);
        written->append(gapPath);
        QList<WavConcatEntry> silence;
        silence << WavConcatEntry::gap(missing);
        co_await WavPcm::concatEntries(silence, gapPath);
        const std::optional<WavInfo> info = co_await WavPcm::inspectFile(gapPath);
        const RecordingAudioPartsCompanion gapPart = RecordingAudioPartsCompanion::insert(
            newId, n, AudioPathService::storedPathUnder(gapPath, root), info ? info->durationMs() : missing);
        co_await parts.insert(gapPart);
        ++n;
      }
    }
  }

  qint64 offset = 0;
  for (const MergeSource& source : sources) {
    const qint64 sourceId = source.recording.id();
    const AppDatabase::UnitOfWork<void> move = [sourceId, newId, offset](DatabaseTables& db) {
      return moveSourceRows(db, sourceId, newId, offset);
    };
    co_await tx.runUnit(move);
    offset += source.lengthMs;
  }

  const LectureSummariesTable& summaries = tx.lectureSummaries();
  const SqlFilter sourceSummaries = summaries.recordingId.isIn(ids);
  co_await summaries.deleteWhere(sourceSummaries);

  RecordingsCompanion deleted;
  deleted.deletedAt = std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(clock_->epochMs()));
  const SqlFilter sourceRows = recordings.id.isIn(ids);
  co_await recordings.update(deleted, sourceRows);

  const CourseArgumentsTable& arguments = tx.courseArguments();
  CourseArgumentsCompanion stale;
  stale.stale = true;
  const SqlFilter ofCourse = arguments.courseId.equals(courseId);
  co_await arguments.update(stale, ofCourse);

  co_return newId;
}

QCoro::Task<bool> LectureMergeService::repairIncompleteMerge(qint64 recordingId) {
  AppDatabase& db = *database_;
  const RecordingsTable& recordings = db.recordings();
  const SelectQuery lectureQuery(recordings.id.equals(recordingId) && RecordingRepository::listed(recordings));
  const std::optional<Recording> lecture = co_await recordings.getSingleOrNull(lectureQuery);
  if (!lecture || !lecture->audioPath().contains(kMergedMarker)) co_return false;

  const QString root = co_await AppDataDir::path();
  const std::optional<WavInfo> audio = co_await inspectIfPresent(resolveAudioPath(root, lecture->audioPath()));
  const qint64 audioMs = audio ? audio->durationMs() : 0;
  if (!(audioMs > 0 && audioMs + kRepairSlackMs < lecture->durationSec() * 1000)) co_return false;

  const LectureCoursesTable& lectureCourses = db.lectureCourses();
  const SelectQuery linkQuery(lectureCourses.recordingId.equals(recordingId));
  const std::optional<LectureCourse> link = co_await lectureCourses.getSingleOrNull(linkQuery);
  if (!link) co_return false;

  // The soft-deleted app-PCM lectures of the course, oldest first. A merge deletes all its sources at
  // one moment, so they can be rejoined only when they all carry the same deletion time: lectures of
  // another merge would put audio into this lecture that its transcript does not have.
  const SelectQuery courseQuery(lectureCourses.courseId.equals(link->courseId()));
  const std::vector<LectureCourse> courseLinks = co_await lectureCourses.select(courseQuery);
  QList<qint64> courseIds;
  for (const LectureCourse& courseLink : courseLinks) courseIds << courseLink.recordingId();
  const SelectQuery deletedQuery =
      SelectQuery(recordings.id.isIn(courseIds) && recordings.deletedAt.isNotNull()).orderBy(recordings.createdAt.asc());
  const std::vector<Recording> deletedRows = co_await recordings.select(deletedQuery);
  QStringList kept;
  QList<QDateTime> deletionTimes;
  for (const Recording& row : deletedRows) {
    if (row.audioPath().isEmpty() || row.audioPath().contains(kMergedMarker)) continue;
    const QString abs = resolveAudioPath(root, row.audioPath());
    const std::optional<WavInfo> info = co_await inspectIfPresent(abs);
    if (!info || !info->matchesAppPcm() || info->durationMs() <= 0) continue;
    kept << abs;
    if (!deletionTimes.contains(*row.deletedAt())) deletionTimes << *row.deletedAt();
  }

  RecordingsCompanion repaired;
  const SqlFilter self = recordings.id.equals(recordingId);
  bool rejoin = kept.size() >= 2 && deletionTimes.size() == 1;
  if (rejoin) rejoin = co_await WavPcm::canConcat(kept);
  if (rejoin) {
    const QString stem = QStringLiteral("merged_%1").arg(clock_->epochMs());
    const QString out = co_await createAudioFile(recordingsFolder(root), stem);
    std::exception_ptr failure;
    try {
      co_await WavPcm::concatFiles(kept, out);
      const std::optional<WavInfo> joined = co_await WavPcm::inspectFile(out);
      repaired.audioPath = AudioPathService::storedPathUnder(out, root);
      repaired.durationSec = wholeSecondsUp(joined ? joined->durationMs() : 0);
      co_await recordings.update(repaired, self);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      QFile::remove(out);
      std::rethrow_exception(failure);
    }
    co_return true;
  }
  repaired.durationSec = wholeSecondsUp(audioMs);
  co_await recordings.update(repaired, self);
  co_return true;
}

QCoro::Task<QStringList> LectureMergeService::removeUnnamedMergeFiles(AppDatabase& database, QString root,
                                                                      QDateTime before) {
  // Merge files have names of their own (a stamp and, where needed, a count), so a row names a file by
  // its file name wherever its stored path puts the data root.
  QCoro::Task<SqlResult> selecting = database.customSelect(QStringLiteral(
      "SELECT audio_path FROM recordings WHERE audio_path LIKE '%merged%' "
      "UNION SELECT audio_path FROM recording_audio_parts WHERE audio_path LIKE '%merged%'"));
  const SqlResult named = co_await std::move(selecting);
  QSet<QString> namedFiles;
  for (const auto& row : named.rows) {
    if (row.empty() || row.at(0).isNull()) continue;
    namedFiles.insert(QFileInfo(AudioPathService::normalize(row.at(0).text())).fileName());
  }
  auto sweep = [folder = recordingsFolder(root), namedFiles, before] {
    static const QRegularExpression mergeFile(QStringLiteral("^merged_.*\\.wav$"));
    QStringList removed;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : files) {
      if (!mergeFile.match(file.fileName()).hasMatch() || namedFiles.contains(file.fileName())) continue;
      if (file.lastModified() >= before) continue;
      if (QFile::remove(file.absoluteFilePath())) removed << file.absoluteFilePath();
    }
    return removed;
  };
  QCoro::Task<QStringList> sweeping = background::run(std::move(sweep));
  co_return co_await std::move(sweeping);
}

const rx::Provider<std::shared_ptr<LectureMergeService>> lectureMergeServiceProvider(
    "lectureMergeServiceProvider",
    [](rx::Ref& ref) { return std::make_shared<LectureMergeService>(ref.watch(databaseProvider)); });
