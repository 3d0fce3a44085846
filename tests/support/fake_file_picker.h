#pragma once

// A scripted file picker: each request takes the next queued answer (no answer left: the user cancelled)
// and is recorded. With `hold` set, a request stays open until the test opens that gate.

#include "platform/file_picker/file_picker.h"
#include "support/gate.h"

#include <QList>

namespace test_support {

class FakeFilePicker final : public FilePicker {
 public:
  QList<QList<PickedFile>> answers;
  QList<FilePickRequest> requests;
  Gate* hold = nullptr;

  QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest request) override {
    requests.append(request);
    if (hold != nullptr) co_await *hold;
    QList<PickedFile> answer = answers.isEmpty() ? QList<PickedFile>() : answers.takeFirst();
    co_return answer;
  }
};

}  // namespace test_support
