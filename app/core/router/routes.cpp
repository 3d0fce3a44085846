/*
 * Builds location strings by plain concatenation, longer addresses extending shorter ones:
 * courseBookReader() goes through courseBook() and courseBooks() to course(), so a change of that
 * prefix reaches all four. Nothing is validated or percent-encoded, which works because the
 * variable parts are all integers. Optional parts go into the query and are left out when not
 * given.
 */
#include "core/router/routes.h"

#include <QStringList>

namespace routes {

namespace {

QString number(qint64 id) { return QString::number(id); }

}  // namespace

QString today() { return QStringLiteral("/"); }
QString lectures() { return QStringLiteral("/lectures"); }
QString review() { return QStringLiteral("/review"); }
QString me() { return QStringLiteral("/me"); }

// An offset of 0 is still written, because the test is whether seekMs is set: lecture 7 with
// seekMs 0 and play gives "/lectures/7?seekMs=0&play=1".
QString lecture(qint64 recordingId, const LectureOpening& opening) {
  QStringList query;
  if (opening.seekMs) query << QStringLiteral("seekMs=") + number(*opening.seekMs);
  if (opening.play) query << QStringLiteral("play=1");
  if (opening.stt) query << QStringLiteral("stt=1");
  const QString path = QStringLiteral("/lectures/") + number(recordingId);
  return query.isEmpty() ? path : path + QLatin1Char('?') + query.join(QLatin1Char('&'));
}

// The word "new" stands where lecture() puts the id, so whatever matches these locations has to
// tell the two apart.
QString newLecture(std::optional<qint64> courseId) {
  const QString path = QStringLiteral("/lectures/new");
  return courseId ? path + QStringLiteral("?courseId=") + number(*courseId) : path;
}

QString liveText(qint64 recordingId) { return QStringLiteral("/recording/%1/live").arg(recordingId); }
QString bookmarks(qint64 recordingId) { return QStringLiteral("/recording/%1/bookmarks").arg(recordingId); }

QString course(qint64 courseId) { return QStringLiteral("/courses/") + number(courseId); }
QString courseBooks(qint64 courseId) { return course(courseId) + QStringLiteral("/books"); }
QString courseBook(qint64 courseId, qint64 bookId) { return courseBooks(courseId) + QLatin1Char('/') + number(bookId); }
QString courseBookReader(qint64 courseId, qint64 bookId) {
  return courseBook(courseId, bookId) + QStringLiteral("/read");
}
QString knowledgeMap(qint64 courseId) { return QStringLiteral("/knowledge/") + number(courseId); }

// Course 3 with lectures 5 and 8 gives "/review/quiz/3?lectures=5,8"; order and duplicates are
// kept as passed.
QString quiz(qint64 courseId, const QList<qint64>& lectureIds) {
  const QString path = QStringLiteral("/review/quiz/") + number(courseId);
  if (lectureIds.isEmpty()) return path;
  QStringList ids;
  for (const qint64 id : lectureIds) ids << number(id);
  return path + QStringLiteral("?lectures=") + ids.join(QLatin1Char(','));
}

QString aiSettings() { return QStringLiteral("/me/ai-settings"); }
QString profileSettings() { return QStringLiteral("/me/settings"); }
QString account() { return QStringLiteral("/me/account"); }
QString login() { return QStringLiteral("/me/login"); }
QString registration() { return QStringLiteral("/me/register"); }
QString forgotPassword() { return QStringLiteral("/me/forgot-password"); }

}  // namespace routes
