#pragma once

#include "core/unsupported_operation_error.h"

#include <QCoroTask>

// Downloads of Whisper models onto the device, which this platform does not offer.
class AdvancedStt {
 public:
  // The text of the failure, the same in every interface language.
  static QString downloadUnsupportedMessage();

  // Always fails with UnsupportedOperationError carrying downloadUnsupportedMessage(); nothing is
  // downloaded, so no model is ever marked as downloaded on this platform.
  static QCoro::Task<void> downloadWhisperModel();
};
