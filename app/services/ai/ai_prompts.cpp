#include "services/ai/ai_prompts.h"

#include "core/ecma_regex.h"
#include "core/language/app_languages.h"
#include "core/language/current_locales.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

namespace {

struct Entry {
  const char16_t* key;
  const char16_t* text;
};

using Source = std::vector<Entry>;

// Exam-cue and task-cue blocks of the summary prompt, the separator of inline lists, and the course
// and terms lines of the speech-recognition prompt.
const std::vector<std::pair<const char16_t*, Source>>& sources() {
  static const std::vector<std::pair<const char16_t*, Source>> all = {
      {u"en",
       {
           {u"listSep", u", "},
           {u"jsonOnly", u"Output JSON only."},
           {u"sttCourse", u"This course is %name%."},
           {u"sttTerms", u"Common terms: %terms%"},
           {u"cueHeader",
            u"The teacher gave %count% explicit signals (all of them must appear in exam_points; do not copy "
            u"only the signal words and do not omit any because of the count limit):"},
           {u"cueTag", u"teacher stated"},
           {u"cueScore", u"worth %score% points"},
           {u"cueCandidate", u"candidate content: "},
           {u"taskCueHeader",
            u"Task/assignment cues: %count% (homework, reports, submissions, or work delegated by a manager). "
            u"Judge each one: add it to task_assignments only if a task is actually being assigned, filling "
            u"in assignee, task and due date; skip chatter or examples, and never copy just the cue words:"},
       }},
      {u"ar",
       {
           {u"listSep", u"، "},
           {u"jsonOnly", u"أخرج JSON فقط."},
           {u"sttCourse", u"هذا المقرر هو %name%."},
           {u"sttTerms", u"المصطلحات الشائعة: %terms%"},
           {u"cueHeader",
            u"أعطى المعلم %count% إشارات صريحة (يجب أن تظهر جميعها في exam_points؛ لا تنسخ كلمات الإشارة "
            u"وحدها ولا تحذف أيًا منها بسبب حد العدد):"},
           {u"cueTag", u"صرّح به المعلم"},
           {u"cueScore", u"عليها %score% درجات"},
           {u"cueCandidate", u"المحتوى المرشح: "},
           {u"taskCueHeader",
            u"مؤشرات المهام/الواجبات: %count% (واجبات منزلية أو تقارير أو تسليمات أو عمل كلّفه مدير). قيّم كل "
            u"واحد منها: أضفه إلى task_assignments فقط إذا كانت هناك مهمة تُسند فعلًا، مع تعبئة assignee "
            u"وtask وdue؛ تجاهل الأحاديث الجانبية أو الأمثلة، ولا تنسخ كلمات المؤشر وحدها أبدًا:"},
       }},
      {u"de",
       {
           {u"listSep", u", "},
           {u"jsonOnly", u"Gib nur JSON aus."},
           {u"sttCourse", u"Dieser Kurs ist %name%."},
           {u"sttTerms", u"Häufige Begriffe: %terms%"},
           {u"cueHeader",
            u"Die Lehrkraft hat %count% ausdrückliche Signale gegeben (alle müssen in exam_points erscheinen; "
            u"kopiere nicht nur die Signalwörter und lass wegen der Mengenbegrenzung keines weg):"},
           {u"cueTag", u"von der Lehrkraft genannt"},
           {u"cueScore", u"%score% Punkte wert"},
           {u"cueCandidate", u"möglicher Inhalt: "},
           {u"taskCueHeader",
            u"Hinweise auf Aufgaben: %count% (Hausaufgaben, Berichte, Abgaben oder von Vorgesetzten "
            u"übertragene Arbeit). Beurteile jeden einzeln: nimm ihn nur in task_assignments auf, wenn "
            u"tatsächlich eine Aufgabe vergeben wird, und fülle assignee, task und due aus; überspringe "
            u"Plaudereien oder Beispiele und kopiere nie nur die Hinweiswörter:"},
       }},
      {u"es",
       {
           {u"listSep", u", "},
           {u"jsonOnly", u"Devuelve solo JSON."},
           {u"sttCourse", u"Este curso es %name%."},
           {u"sttTerms", u"Términos frecuentes: %terms%"},
           {u"cueHeader",
            u"El profesor dio %count% señales explícitas (todas deben aparecer en exam_points; no copies solo "
            u"las palabras de la señal y no omitas ninguna por el límite de cantidad):"},
           {u"cueTag", u"indicado por el profesor"},
           {u"cueScore", u"vale %score% puntos"},
           {u"cueCandidate", u"contenido candidato: "},
           {u"taskCueHeader",
            u"Indicios de tareas/encargos: %count% (deberes, informes, entregas o trabajo delegado por un "
            u"responsable). Evalúa cada uno: añádelo a task_assignments solo si realmente se está asignando "
            u"una tarea, completando assignee, task y due; omite comentarios casuales o ejemplos y nunca "
            u"copies solo las palabras del indicio:"},
       }},
      {u"fr",
       {
           {u"listSep", u", "},
           {u"jsonOnly", u"Ne renvoie que du JSON."},
           {u"sttCourse", u"Ce cours est %name%."},
           {u"sttTerms", u"Termes fréquents : %terms%"},
           {u"cueHeader",
            u"L'enseignant a donné %count% signaux explicites (tous doivent figurer dans exam_points ; ne "
            u"recopiez pas seulement les mots du signal et n'en omettez aucun à cause de la limite de "
            u"nombre) :"},
           {u"cueTag", u"indiqué par l'enseignant"},
           {u"cueScore", u"vaut %score% points"},
           {u"cueCandidate", u"contenu candidat : "},
           {u"taskCueHeader",
            u"Indices de tâches/devoirs : %count% (devoirs, rapports, remises ou travail délégué par un "
            u"responsable). Jugez chacun : ajoutez-le à task_assignments uniquement si une tâche est "
            u"réellement attribuée, en renseignant assignee, task et due ; ignorez les bavardages ou les "
            u"exemples et ne recopiez jamais seulement les mots de l'indice :"},
       }},
      {u"hi",
       {
           {u"listSep", u", "},
           {u"jsonOnly", u"केवल JSON आउटपुट करें।"},
           {u"sttCourse", u"यह पाठ्यक्रम %name% है।"},
           {u"sttTerms", u"सामान्य शब्द: %terms%"},
           {u"cueHeader",
            u"शिक्षक ने %count% स्पष्ट संकेत दिए (सभी exam_points में आने चाहिए; केवल संकेत वाले शब्द कॉपी न "
            u"करें और संख्या की सीमा के कारण कोई भी न छोड़ें):"},
           {u"cueTag", u"शिक्षक ने बताया"},
           {u"cueScore", u"%score% अंकों का"},
           {u"cueCandidate", u"संभावित सामग्री: "},
           {u"taskCueHeader",
            u"काम/असाइनमेंट के संकेत: %count% (होमवर्क, रिपोर्ट, जमा करने का काम या प्रबंधक द्वारा सौंपा गया "
            u"काम)। हर एक को परखें: उसे task_assignments में तभी जोड़ें जब सच में कोई काम सौंपा जा रहा हो, और "
            u"assignee, task तथा due भरें; बातचीत या उदाहरण छोड़ दें और केवल संकेत वाले शब्द कभी कॉपी न करें:"},
       }},
      {u"pt-BR",
       {
           {u"listSep", u", "},
           {u"jsonOnly", u"Retorne apenas JSON."},
           {u"sttCourse", u"Este curso é %name%."},
           {u"sttTerms", u"Termos comuns: %terms%"},
           {u"cueHeader",
            u"O professor deu %count% sinais explícitos (todos devem aparecer em exam_points; não copie apenas "
            u"as palavras do sinal e não omita nenhum por causa do limite de quantidade):"},
           {u"cueTag", u"indicado pelo professor"},
           {u"cueScore", u"vale %score% pontos"},
           {u"cueCandidate", u"conteúdo candidato: "},
           {u"taskCueHeader",
            u"Indícios de tarefas/trabalhos: %count% (lição de casa, relatórios, entregas ou trabalho delegado "
            u"por um gestor). Avalie cada um: inclua em task_assignments somente se uma tarefa estiver de fato "
            u"sendo atribuída, preenchendo assignee, task e due; ignore conversas ou exemplos e nunca copie "
            u"apenas as palavras do indício:"},
       }},
      {u"ja",
       {
           {u"listSep", u"、"},
           {u"jsonOnly", u"JSON のみを出力してください。"},
           {u"sttCourse", u"この授業は%name%です。"},
           {u"sttTerms", u"よく使われる用語：%terms%"},
           {u"cueHeader",
            u"先生が明示したシグナルは %count% 件です（すべて exam_points に含めること。シグナルの語句だけを"
            u"写さず、件数の上限を理由に省かないこと）："},
           {u"cueTag", u"先生が明示"},
           {u"cueScore", u"配点 %score% 点"},
           {u"cueCandidate", u"候補内容："},
           {u"taskCueHeader",
            u"課題・タスクの手がかり：%count% 件（宿題、レポート、提出物、または上司から任された仕事）。"
            u"一つずつ判断し、実際に課題が割り当てられている場合のみ task_assignments に加え、assignee・"
            u"task・due を埋めること。雑談や例は除き、手がかりの語句だけを写さないこと："},
       }},
      {u"ko",
       {
           {u"listSep", u", "},
           {u"jsonOnly", u"JSON만 출력하세요."},
           {u"sttCourse", u"이 강의는 %name%입니다."},
           {u"sttTerms", u"자주 쓰는 용어: %terms%"},
           {u"cueHeader",
            u"교수님이 명시적으로 신호를 준 곳이 %count%개 있습니다(모두 exam_points에 포함해야 하며, 신호 "
            u"문구만 그대로 옮기지 말고 개수 제한 때문에 빠뜨리지 마세요):"},
           {u"cueTag", u"교수님 명시"},
           {u"cueScore", u"배점 %score%점"},
           {u"cueCandidate", u"후보 내용: "},
           {u"taskCueHeader",
            u"과제/업무 단서: %count%개(숙제, 보고서, 제출물 또는 상사가 맡긴 일). 하나씩 판단하여 실제로 "
            u"과제가 부여된 경우에만 task_assignments에 추가하고 assignee, task, due를 채우세요. 잡담이나 "
            u"예시는 건너뛰고 단서 문구만 그대로 옮기지 마세요:"},
       }},
      {u"zh-Hans",
       {
           {u"listSep", u"、"},
           {u"jsonOnly", u"只输出 JSON。"},
           {u"sttCourse", u"本课程是%name%。"},
           {u"sttTerms", u"常用术语：%terms%"},
           {u"cueHeader",
            u"老师明确提示了 %count% 处重点（全部都必须出现在 exam_points 中；不要只照抄提示词，也不要因数量"
            u"上限而省略任何一处）："},
           {u"cueTag", u"老师明示"},
           {u"cueScore", u"占 %score% 分"},
           {u"cueCandidate", u"候选内容："},
           {u"taskCueHeader",
            u"作业／任务线索：%count% 处（作业、报告、提交事项，或上级交办的工作）。请逐一判断：只有确实在"
            u"布置任务时才加入 task_assignments，并填写 assignee、task 和 due；闲聊或举例请跳过，也不要只"
            u"照抄线索词："},
       }},
      {u"zh-Hant",
       {
           {u"listSep", u"、"},
           {u"jsonOnly", u"只輸出 JSON。"},
           {u"sttCourse", u"本課程是%name%。"},
           {u"sttTerms", u"常用術語：%terms%"},
           {u"cueHeader",
            u"老師明確提示了 %count% 處重點（全部都必須出現在 exam_points 中；不要只照抄提示詞，也不要因數量"
            u"上限而省略任何一處）："},
           {u"cueTag", u"老師明示"},
           {u"cueScore", u"佔 %score% 分"},
           {u"cueCandidate", u"候選內容："},
           {u"taskCueHeader",
            u"作業／任務線索：%count% 處（作業、報告、繳交事項，或主管交辦的工作）。請逐一判斷：只有確實在"
            u"指派任務時才加入 task_assignments，並填寫 assignee、task 與 due；閒聊或舉例請略過，也不要只"
            u"照抄線索詞："},
       }},
  };
  return all;
}

struct Tables {
  QStringList tags;
  QHash<QString, AiPrompts::Table> byTag;
};

const Tables& tables() {
  static const Tables built = [] {
    Tables t;
    for (const auto& [tag, entries] : sources()) {
      const QString tagText = QString::fromUtf16(tag);
      AiPrompts::Table table;
      for (const Entry& entry : entries) {
        table.insert(QString::fromUtf16(entry.key), QString::fromUtf16(entry.text));
      }
      t.tags.append(tagText);
      t.byTag.insert(tagText, std::move(table));
    }
    return t;
  }();
  return built;
}

const QRegularExpression& slotPattern() {
  static const QRegularExpression slot = EcmaRegex::compile(QStringLiteral("%(\\w+)%"));
  return slot;
}

}  // namespace

const QStringList& AiPrompts::tags() {
  return tables().tags;
}

AiPrompts AiPrompts::forTag(const QString& tag) {
  const Tables& t = tables();
  const auto it = t.byTag.constFind(tag);
  if (it != t.byTag.cend()) return AiPrompts(tag, &it.value());
  const QString english = QStringLiteral("en");
  return AiPrompts(english, &t.byTag.find(english).value());
}

AiPrompts AiPrompts::current() {
  std::optional<AppLocale> locale = currentAiOutputLocale();
  if (!locale) locale = currentAppLocale();
  if (!locale) locale = AppLocale::platform();
  return forTag(AppLanguages::resolve(locale).tag);
}

AiPrompts AiPrompts::forSttCode(const std::optional<QString>& sttCode) {
  const std::optional<AppLanguage> language = sttCode ? AppLanguages::bySttCode(*sttCode) : std::nullopt;
  return language ? forTag(language->tag) : current();
}

QString AiPrompts::call(const QString& key, const QVariantHash& values) const {
  auto it = table_->constFind(key);
  if (it == table_->cend()) {
    const Table& english = tables().byTag.find(QStringLiteral("en")).value();
    it = english.constFind(key);
    if (it == english.cend()) return {};
  }
  const QString& templ = it.value();
  if (values.isEmpty()) return templ;

  QString out;
  out.reserve(templ.size() + 16);
  qsizetype copied = 0;
  auto matches = slotPattern().globalMatch(templ);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    const auto value = values.constFind(match.captured(1));
    if (value == values.cend()) continue;  // stays as written
    out += QStringView(templ).mid(copied, match.capturedStart() - copied);
    out += value->toString();
    copied = match.capturedEnd();
  }
  out += QStringView(templ).mid(copied);
  return out;
}
