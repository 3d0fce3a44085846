// Cue extraction over a synthetic two-hour lecture, and what the cue lexicons cost to prepare.
#include "core/ecma_regex.h"
#include "services/ai/ai_prompts.h"
#include "services/ai/cues/cue_index.h"
#include "services/ai/cues/exam_cue_extractor.h"
#include "services/ai/cues/exam_cue_lexicon.h"
#include "services/ai/cues/task_cue_extractor.h"
#include "services/ai/cues/task_cue_lexicon.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// A two-hour lecture in 5-second segments: 1,440 segments.
constexpr int kSegments = 1440;

QStringList lectureTranscript() {
  const QStringList plain = {
      QStringLiteral("光合作用的光反應發生在類囊體膜上，把光能轉換成化學能並產生氧氣"),
      QStringLiteral("So the Calvin cycle takes the ATP and NADPH and fixes carbon dioxide into sugar molecules"),
      QStringLiteral("葉緑体の中でカルビン回路が進み、二酸化炭素から糖が作られるという流れになります"),
      QStringLiteral("Entonces la fase oscura no necesita luz directamente pero sí depende de la fase luminosa"),
      QStringLiteral("Die Elektronentransportkette pumpt Protonen und treibt so die ATP-Synthase an"),
      QStringLiteral("क्लोरोफिल लाल और नीली रोशनी को सबसे ज़्यादा अवशोषित करता है इसलिए पत्ते हरे दिखते हैं"),
      QStringLiteral("وفي النهاية يتم تثبيت ثاني أكسيد الكربون في دورة كالفن لإنتاج السكر"),
      QStringLiteral("광합성의 명반응은 틸라코이드 막에서 일어나고 물이 분해되어 산소가 나옵니다"),
  };
  const QStringList exam = {
      QStringLiteral("這個很重要，期末考一定會考光反應和暗反應的差別"),
      QStringLiteral("This is very important, it will be on the exam, worth 10 points"),
      QStringLiteral("ここ重要です。テストに出ますよ"),
      QStringLiteral("Esto es importante, va a caer en el examen"),
      QStringLiteral("Das ist wichtig, das kommt in der Klausur dran"),
      QStringLiteral("यह बहुत ज़रूरी है, परीक्षा में आएगा"),
      QStringLiteral("انتبهوا هذا مهم جدا سيأتي في الامتحان"),
      QStringLiteral("必考。"),
  };
  const QStringList task = {
      QStringLiteral("回家作業：下週交一份實驗報告"),
      QStringLiteral("For homework, read chapter 7 and hand in the problem set by Friday"),
      QStringLiteral("来週までにレポートを提出してください"),
  };
  QStringList texts;
  texts.reserve(kSegments);
  for (int i = 0; i < kSegments; ++i) {
    if (i % 8 == 3) {
      texts.append(exam[(i / 8) % exam.size()]);
    } else if (i % 30 == 17) {
      texts.append(task[(i / 30) % task.size()]);
    } else {
      texts.append(plain[i % plain.size()]);
    }
  }
  return texts;
}

void runExtraction(benchmark::State& state, const QStringList& texts) {
  const AiPrompts prompts = AiPrompts::forTag(QStringLiteral("en"));
  ExamCueExtractor::extract(texts.mid(0, 1), prompts);  // build the lexicons outside the timing
  TaskCueExtractor::extract(texts.mid(0, 1));
  for (auto _ : state) {
    const auto examHits = ExamCueExtractor::extract(texts, prompts);
    const auto taskHits = TaskCueExtractor::extract(texts);
    QString block = ExamCueExtractor::promptBlock(examHits, prompts) + TaskCueExtractor::promptBlock(taskHits, prompts);
    benchmark::DoNotOptimize(block);
  }
}

// Goal: under 0.5 s for the 1,440 segments.
void BM_CueExtraction_TwoHourLecture(benchmark::State& state) {
  runExtraction(state, lectureTranscript());
}
BENCHMARK(BM_CueExtraction_TwoHourLecture)->Unit(benchmark::kMillisecond);

// Every segment a short cue without substance: each topic borrows from far back.
void BM_CueExtraction_ShortCueSegmentsOnly(benchmark::State& state) {
  QStringList texts;
  texts.append(QStringLiteral("光合作用把光能轉換成化學能。"));
  while (texts.size() < kSegments) texts.append(QStringLiteral("這個很重要。"));
  runExtraction(state, texts);
}
BENCHMARK(BM_CueExtraction_ShortCueSegmentsOnly)->Unit(benchmark::kMillisecond);

// Compiling every pattern of both lexicons and the score patterns, each kept (as the lexicons keep
// them). Qt JIT-compiles a pattern in three modes at once, so the lexicons compile each cue on its first
// match instead; a transcript needs only the cues whose characters occur in it.
void BM_CompileAllLexiconPatterns(benchmark::State& state) {
  QStringList sources;
  for (const auto* cues : {&ExamCueLexicon::all(), &TaskCueLexicon::all()}) {
    for (const ExamCue& cue : *cues) sources.append(cue.source());
  }
  const qsizetype cueCount = sources.size();
  const QList<QRegularExpression> scores = ExamCueLexicon::scorePatterns();
  for (auto _ : state) {
    QList<QRegularExpression> compiled;
    compiled.reserve(cueCount + scores.size());
    for (const QString& source : sources) compiled.append(EcmaRegex::compile(source, EcmaRegex::Case::Insensitive));
    for (const QRegularExpression& score : scores) {
      QRegularExpression again(score.pattern(), score.patternOptions());
      again.optimize();
      compiled.append(again);
    }
    benchmark::DoNotOptimize(compiled);
  }
  state.counters["patterns"] = static_cast<double>(cueCount + scores.size());
}
BENCHMARK(BM_CompileAllLexiconPatterns)->Unit(benchmark::kMillisecond);

// What a run pays for the lexicons before its first cue scan is done: every cue built from its label and
// source, the character index, and the first scan of the two-hour lecture, which compiles the cues it
// tries. Fresh cue objects each iteration, so nothing compiled earlier is reused.
void BM_FreshLexiconsAndFirstScan(benchmark::State& state) {
  const QStringList texts = lectureTranscript();
  QList<std::pair<QString, QString>> definitions;
  for (const auto* cues : {&ExamCueLexicon::all(), &TaskCueLexicon::all()}) {
    for (const ExamCue& cue : *cues) definitions.append({cue.label(), cue.source()});
  }
  qsizetype compiledCues = 0;
  for (auto _ : state) {
    QList<ExamCue> cues;
    cues.reserve(definitions.size());
    for (const auto& [label, source] : definitions) cues.append(ExamCue::pattern(label, source));
    const CueIndex index(cues);
    std::vector<bool> tried(static_cast<size_t>(cues.size()), false);
    int found = 0;
    for (const QString& text : texts) {
      for (int k : index.candidates(text)) {
        tried[static_cast<size_t>(k)] = true;
        found += cues[k].matchesIn(text) ? 1 : 0;
      }
    }
    compiledCues = std::count(tried.begin(), tried.end(), true);
    benchmark::DoNotOptimize(found);
  }
  state.counters["compiled"] = static_cast<double>(compiledCues);
}
BENCHMARK(BM_FreshLexiconsAndFirstScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
