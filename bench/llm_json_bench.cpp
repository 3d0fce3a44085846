// Reading a 100 KB model reply with the tolerant JSON reader. Goal: under 5 ms.
#include "services/ai/llm_json.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kReplySize = 100 * 1024;

// A summary-shaped reply of about 100 KB: prose around a fenced object with long lists of mixed-script
// texts. `rawLineBreaks` leaves raw line feeds inside the strings, which the reader must escape.
QString summaryReply(bool rawLineBreaks) {
  const QString lineBreak = rawLineBreaks ? QStringLiteral("\n") : QStringLiteral("\\n");
  QString body = QStringLiteral("{\"overview\": \"光合作用 overview") + lineBreak + QStringLiteral("second line\", \"key_points\": [");
  int i = 0;
  while (body.size() < kReplySize) {
    if (i > 0) body += QStringLiteral(", ");
    body += QStringLiteral("\"Point %1: the light reactions 在類囊體膜上 produce ATP and NADPH").arg(i) + lineBreak +
            QStringLiteral("which the Calvin cycle uses\"");
    ++i;
  }
  body += QStringLiteral("], \"source_segment_ids\": [1, 2, 3]}");
  return QStringLiteral("Here is the summary you asked for:\n```json\n") + body + QStringLiteral("\n```\nHope this helps!");
}

void BM_ParseObject_100KB(benchmark::State& state) {
  const QString reply = summaryReply(false);
  for (auto _ : state) benchmark::DoNotOptimize(LlmJson::parseObject(reply));
  state.counters["bytes"] = static_cast<double>(reply.toUtf8().size());
}
BENCHMARK(BM_ParseObject_100KB)->Unit(benchmark::kMillisecond);

void BM_ParseObject_100KB_RawLineBreaks(benchmark::State& state) {
  const QString reply = summaryReply(true);
  for (auto _ : state) benchmark::DoNotOptimize(LlmJson::parseObject(reply));
  state.counters["bytes"] = static_cast<double>(reply.toUtf8().size());
}
BENCHMARK(BM_ParseObject_100KB_RawLineBreaks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
