#pragma once

#include <QList>
#include <QString>

#include <optional>

// The locations of the application's pages, built in one place so that a page's address is written once
// (the route table in app_router.cpp matches them). Ids are written as decimal numbers.
namespace routes {

QString today();
QString lectures();
QString review();
QString me();

// How a lecture's page opens: at a position of its audio, playing at once, or starting the transcription
// of its recording.
struct LectureOpening {
  std::optional<qint64> seekMs;
  bool play = false;
  bool stt = false;
};
QString lecture(qint64 recordingId, const LectureOpening& opening = {});
// The recording page, for a new lecture of that course when given.
QString newLecture(std::optional<qint64> courseId = std::nullopt);
QString liveText(qint64 recordingId);
QString bookmarks(qint64 recordingId);

QString course(qint64 courseId);
QString courseBooks(qint64 courseId);
QString courseBook(qint64 courseId, qint64 bookId);
QString courseBookReader(qint64 courseId, qint64 bookId);
QString knowledgeMap(qint64 courseId);
// A quiz over the course, limited to those lectures when any are given.
QString quiz(qint64 courseId, const QList<qint64>& lectureIds = {});

QString aiSettings();
QString profileSettings();
QString account();
QString login();
QString registration();
QString forgotPassword();

}  // namespace routes
