/*
 * Opens the speech settings sheets as coroutines and turns what a sheet finished with into a typed
 * value. Each function builds a request from the sheet's file and arguments, hands it to one
 * shared helper and awaits the untyped answer. The three sheets that answer have it matched
 * against the accepted values, so a dismissed sheet and an unknown answer both reach the caller as
 * nullopt. The speech-model sheet answers nothing and takes its engine from the stored language.
 */
#include "shared/dialogs/speech_settings_sheets.h"

#include "live_stt/live_stt_engine.h"
#include "services/speech/live/live_stt_target.h"
#include "services/speech/transcription_settings.h"
#include "shared/dialogs/speech_sheet_rules.h"

#include <algorithm>
#include <iterator>

namespace {

// Shows one sheet and gives back what it finished with. The port is kept for as long as the sheet is
// open, even when the caller's view goes meanwhile.
QCoro::Task<std::optional<QVariant>> showSheet(const ViewContext& context, NamedViewRequest request) {
  const std::shared_ptr<DialogPort> dialogs = context.dialogPort();
  // Made in a statement of its own: the by-value request must not be built inside the co_await
  // (docs/toolchain-notes.md).
  QCoro::Task<std::optional<QVariant>> answer = dialogs->sheet(std::move(request));
  co_return co_await std::move(answer);
}

// Without `dismissible` the sheet can close with no answer, so such a caller has to handle an
// empty optional.
NamedViewRequest sheetRequest(const char* file, QVariantMap arguments, bool dismissible = true) {
  NamedViewRequest request;
  request.name = QString::fromLatin1(file);
  request.arguments = std::move(arguments);
  request.dismissible = dismissible;
  return request;
}

}  // namespace

QCoro::Task<std::optional<SttEngine>> showSttEngineSheet(const ViewContext& context, SttEngine current) {
  NamedViewRequest request =
      sheetRequest(speech_sheet_files::kEngine, {{QStringLiteral("tiles"), sttEngineTiles(current)}});
  QCoro::Task<std::optional<QVariant>> shown = showSheet(context, std::move(request));
  const std::optional<QVariant> answer = co_await std::move(shown);
  if (!answer) co_return std::nullopt;
  // Only an engine the sheet offered counts as an answer.
  for (const SttEngine engine : TranscriptionSettings::enginesOfThisPlatform()) {
    if (answer->toString() == SttEngineX::id(engine)) co_return engine;
  }
  co_return std::nullopt;
}

QCoro::Task<void> showSpeechModelSheet(const ViewContext& context) {
  const QString code = TranscriptionSettings::load(*context.preferenceStore());
  if (!context.mounted()) co_return;
  // The sheet is not told the language, only the name of the engine that the language leads to.
  const LiveSttEngine engine = LiveSttTarget::forLanguage(code).engine;
  NamedViewRequest request = sheetRequest(speech_sheet_files::kSpeechModel,
                                          {{QStringLiteral("engine"), liveSttEngineName(engine)}},
                                          /*dismissible=*/false);
  QCoro::Task<std::optional<QVariant>> shown = showSheet(context, std::move(request));
  co_await std::move(shown);
}

QCoro::Task<std::optional<WhisperModel>> showWhisperModelSheet(const ViewContext& context, WhisperModel current) {
  NamedViewRequest request =
      sheetRequest(speech_sheet_files::kWhisperModel, {{QStringLiteral("current"), WhisperModelX::name(current)}});
  QCoro::Task<std::optional<QVariant>> shown = showSheet(context, std::move(request));
  const std::optional<QVariant> answer = co_await std::move(shown);
  if (!answer) co_return std::nullopt;
  // This list has to agree with kModels in whisper_model_sheet_view_model.cpp: a model offered
  // there but absent here would be stored by the sheet and still come back as nullopt.
  for (const WhisperModel model : {WhisperModel::base, WhisperModel::small, WhisperModel::medium}) {
    if (answer->toString() == WhisperModelX::name(model)) co_return model;
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<int>> showPauseSettingSheet(const ViewContext& context, int current) {
  NamedViewRequest request =
      sheetRequest(speech_sheet_files::kSegmentLength, {{QStringLiteral("tiles"), segmentLengthTiles(current)}});
  QCoro::Task<std::optional<QVariant>> shown = showSheet(context, std::move(request));
  const std::optional<QVariant> answer = co_await std::move(shown);
  if (!answer) co_return std::nullopt;
  bool isNumber = false;
  // toInt reports through `isNumber` whether the answer converts. A number must also be one of the
  // offered lengths: 120 is returned, 100 gives nullopt.
  const int chars = answer->toInt(&isNumber);
  const auto& choices = TranscriptionSettings::kMaxCharsChoices;
  if (!isNumber || std::find(std::begin(choices), std::end(choices), chars) == std::end(choices)) co_return std::nullopt;
  co_return chars;
}
