// The lecture writes after their provider container: a flow still under way as its window or the
// application ends (a summary that arrives late, a merge, a cloud transcription, a stop) calls them once
// the container is gone. The container lies in memory of its own that becomes unreadable as it goes
// (GuardedContainer), so an operation that still reached it through a reference kept from before would
// fault at once, in any build, where freed heap memory often still reads as it was. Every operation ends
// without touching it: those that read a service from the container fail with rx::DisposedError, those
// that write through the stores they hold fail as the closed database does, and the announcements tell
// nobody.

#include "data/data_exceptions.h"
#include "models/lecture_writes.h"

#include "support/data_root_test.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <new>

using test_support::awaitTask;
using test_support::DataRootTest;
using test_support::FixedDataRoot;

namespace {

// A provider container in pages of its own: end() destroys it and makes its pages unreadable, so that
// any later read or write of it through a kept reference faults (SIGSEGV) instead of finding the bytes
// it left.
class GuardedContainer {
 public:
  explicit GuardedContainer(std::vector<rx::Override> overrides) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    size_ = (sizeof(rx::ProviderContainer) + page - 1) / page * page;
    memory_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory_ == MAP_FAILED) throw std::bad_alloc();
    container_ = new (memory_) rx::ProviderContainer(std::move(overrides));
  }
  ~GuardedContainer() {
    if (container_ != nullptr) container_->~ProviderContainer();
    munmap(memory_, size_);
  }
  GuardedContainer(const GuardedContainer&) = delete;
  GuardedContainer& operator=(const GuardedContainer&) = delete;

  rx::ProviderContainer& operator*() const { return *container_; }

  // Disposes and destroys the container; its memory can no longer be read or written.
  void end() {
    container_->~ProviderContainer();
    container_ = nullptr;
    ASSERT_EQ(mprotect(memory_, size_, PROT_NONE), 0);
  }

 private:
  void* memory_ = nullptr;
  std::size_t size_ = 0;
  rx::ProviderContainer* container_ = nullptr;
};

// How an operation called after the container's end finishes.
enum class Outcome {
  refused,         // rx::DisposedError: it needed a service of the container
  databaseClosed,  // the closed database's failure: it wrote through the stores it holds
  nothing,         // an announcement, which has nobody left to tell
};

struct AfterEndCase {
  const char* name;
  std::function<QCoro::Task<void>(LectureWrites&)> call;
  Outcome outcome;
};

std::ostream& operator<<(std::ostream& out, const AfterEndCase& c) { return out << c.name; }

constexpr qint64 kLecture = 1;

template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task) {
  co_await std::move(task);
}

QCoro::Task<void> none() { co_return; }

const AfterEndCase kAfterEnd[] = {
    {"transcribe in the cloud", [](LectureWrites& w) { return discard(w.transcribeInCloud(kLecture)); },
     Outcome::refused},
    {"store a summary", [](LectureWrites& w) { return w.storeSummary(kLecture, LectureSummaryResult()); },
     Outcome::refused},
    {"delete a summary", [](LectureWrites& w) { return w.deleteSummary(kLecture); }, Outcome::refused},
    {"merge lectures",
     [](LectureWrites& w) { return discard(w.merge(1, {kLecture, kLecture + 1}, QStringLiteral("Weeks 1 and 2"))); },
     Outcome::refused},
    {"repair a merge", [](LectureWrites& w) { return discard(w.repairMerge(kLecture)); }, Outcome::refused},
    {"rename", [](LectureWrites& w) { return w.rename(kLecture, QStringLiteral("Heat")); }, Outcome::databaseClosed},
    {"delete a lecture", [](LectureWrites& w) { return w.deleteLecture(kLecture, QString()); },
     Outcome::databaseClosed},
    {"clear the audio", [](LectureWrites& w) { return w.clearAudio(kLecture, QStringLiteral("recordings/a.wav")); },
     Outcome::databaseClosed},
    {"add a recording",
     [](LectureWrites& w) {
       return discard(w.addRecording(RecordingsCompanion::insert(1, 1, QStringLiteral("Imported"),
                                                                  QStringLiteral("file"), QDateTime::currentDateTime())));
     },
     Outcome::databaseClosed},
    {"finish a recording",
     [](LectureWrites& w) {
       RecordingsCompanion done;
       done.status = QStringLiteral("completed");
       return w.finishRecording(kLecture, std::move(done), none);
     },
     Outcome::databaseClosed},
    {"complete a recording left open", [](LectureWrites& w) { return discard(w.completeLeftRecording(kLecture, 2)); },
     Outcome::databaseClosed},
    {"edit a segment", [](LectureWrites& w) { return w.editSegment(kLecture, 1, QStringLiteral("Heat moves")); },
     Outcome::databaseClosed},
    {"delete a segment", [](LectureWrites& w) { return w.deleteSegment(kLecture, 1); }, Outcome::databaseClosed},
    {"store the audio path",
     [](LectureWrites& w) { return w.storeAudioPath(kLecture, QStringLiteral("recordings/a.wav")); },
     Outcome::databaseClosed},
    {"add a bookmark", [](LectureWrites& w) { return w.addBookmark(kLecture, 500); }, Outcome::databaseClosed},
    {"add a live line",
     [](LectureWrites& w) {
       return discard(w.addLiveSegment(TranscriptSegmentsCompanion::insert(kLecture, 0, QStringLiteral("Line"))));
     },
     Outcome::databaseClosed},
    {"charge minutes", [](LectureWrites& w) { return w.chargeMinutes(1, 1); }, Outcome::databaseClosed},
    {"recordings left open were finished",
     [](LectureWrites& w) {
       w.leftRecordingsFinished({QStringLiteral("recordings/a.wav")});
       return none();
     },
     Outcome::nothing},
    {"speakers refined",
     [](LectureWrites& w) {
       w.speakersRefined(kLecture);
       return none();
     },
     Outcome::nothing},
};

class LectureWritesAfterContainer : public DataRootTest, public ::testing::WithParamInterface<AfterEndCase> {};

TEST_P(LectureWritesAfterContainer, EndsWithoutTouchingTheContainer) {
  const AfterEndCase& c = GetParam();
  GuardedContainer container({dataRootProvider.overrideWithValue(std::make_shared<FixedDataRoot>(root_))});
  const std::shared_ptr<LectureWrites> writes = (*container).read(lectureWritesProvider);
  ASSERT_NO_FATAL_FAILURE(container.end());

  Outcome outcome = Outcome::nothing;
  QString failure;
  try {
    awaitTask(c.call(*writes));
  } catch (const rx::DisposedError& error) {
    outcome = Outcome::refused;
    failure = QString::fromUtf8(error.what());
  } catch (const DataException& error) {
    outcome = Outcome::databaseClosed;
    failure = error.message();
  }
  EXPECT_EQ(outcome, c.outcome) << failure.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Operations, LectureWritesAfterContainer, ::testing::ValuesIn(kAfterEnd));

}  // namespace
