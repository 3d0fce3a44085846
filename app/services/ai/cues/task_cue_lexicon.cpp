/*
 * Supplies the phrases that hint at homework, deadlines and delegated work in eleven languages. It
 * has the same shape as the exam lexicon and shares its ExamCue type and cue_lists helpers: a
 * builder per language makes the cues, byLanguage gathers them, and all joins them into the list
 * that the task extractor indexes and reads labels from. Both results are function-local statics,
 * so they stay in place once built. Many entries are everyday words, and a match is only a hint
 * for the model to weigh.
 */
#include "services/ai/cues/task_cue_lexicon.h"

#include "services/ai/cues/cue_lists.h"

// Named rather than anonymous: the exam and task lexicons have lists of the same names and may be
// compiled in one unit.
namespace task_cue_words {

using cue_lists::arabicWords;
using cue_lists::cuesOf;
using cue_lists::given;
using cue_lists::Labels;
using cue_lists::perCharacter;

// Pairs each label with the pattern text that ExamCue::leftBounded derives from it. The label
// stays as written here, because it is what the prompt block prints. Several lists rely on this
// maker for words that take endings, so check them all before changing it.
QList<ExamCue> leftBoundedWords(Labels labels) {
  return cuesOf(labels, [](const QString& label) { return ExamCue::pattern(label, ExamCue::leftBounded(label)); });
}

// zh-Hant: 82 cues.
QList<ExamCue> zhHant() {
  // General and specific labels stand side by side. A text with 期末報告 also contains 報告, and the hit
  // names 報告 first because it comes earlier in this list. Entries such as 讀完第 stop where a chapter
  // number would follow, as in 讀完第三章.
  QList<ExamCue> cues = perCharacter({
      u"功課", u"報告", u"交作業", u"寫作業", u"回家作業", u"課後作業", u"學期報告", u"期末報告",
      u"期中報告", u"小組報告", u"分組報告", u"書面報告", u"口頭報告", u"上台報告", u"讀書心得", u"心得報告",
      u"實驗報告", u"習題", u"練習題", u"課後練習", u"預習", u"讀完第", u"先讀", u"下週交", u"下禮拜交",
      u"下次上課交", u"下週前", u"截止日期", u"繳交", u"上傳到", u"之前交", u"要交", u"記得交", u"不要遲交",
      u"遲交扣分", u"分組", u"每組", u"每個人都要", u"大家回去", u"回去寫", u"回去做", u"回去讀",
      u"期末專題", u"專題", u"交給你", u"交給你們", u"麻煩你", u"你負責", u"你來負責", u"由你負責",
      u"你幫我", u"幫我處理", u"幫我整理", u"幫我準備", u"幫我確認", u"跟進一下", u"跟一下", u"追蹤一下",
      u"處理一下", u"安排一下", u"負責人", u"分工", u"待辦", u"行動項目", u"下班前", u"今天之內",
      u"明天之前", u"這週內", u"本週內", u"月底前", u"盡快", u"儘快", u"優先處理", u"回報", u"回覆我",
      u"給我一份", u"交付", u"提交", u"截止", u"期限", u"時程",
  });
  // 作業系統 means "operating system" and would flag ordinary computing lectures, so the lookahead
  // rejects 作業 when 系統 follows, even with white space in between. 交作業 still matches here in
  // addition to its own entry. Being appended, this label comes after the others of the list.
  cues.append(given(u"作業", uR"(作\s*業(?!\s*系\s*統))"));
  return cues;
}

// zh-Hans: 79 cues.
QList<ExamCue> zhHans() {
  // 提交, 截止 and 期限 are spelled the same in zhHant, and 期限 is in the Japanese list as well. The
  // joined list therefore repeats labels, and a repeated one is reported once.
  QList<ExamCue> cues = perCharacter({
      u"功课", u"报告", u"交作业", u"写作业", u"回家作业", u"课后作业", u"学期报告", u"期末报告",
      u"期中报告", u"小组报告", u"书面报告", u"口头报告", u"上台报告", u"读书心得", u"心得报告", u"实验报告",
      u"习题", u"练习题", u"课后练习", u"预习", u"复习第", u"读完第", u"下周交", u"下次上课交", u"下礼拜交",
      u"下周前", u"截止日期", u"缴交", u"上传到", u"之前交", u"分组", u"每组", u"每个人都要", u"大家回去",
      u"回去写", u"回去做", u"回去读", u"要交", u"记得交", u"不要迟交", u"迟交扣分", u"期末专题", u"专题",
      u"交给你", u"交给你们", u"麻烦你", u"你负责", u"你来负责", u"由你负责", u"你帮我", u"帮我处理",
      u"帮我整理", u"帮我准备", u"帮我确认", u"跟进一下", u"跟一下", u"追踪一下", u"处理一下", u"安排一下",
      u"负责人", u"分工", u"待办", u"行动项", u"下班前", u"今天之内", u"明天之前", u"本周内", u"月底前",
      u"尽快", u"优先处理", u"回报", u"回复我", u"给我一份", u"交付", u"提交", u"截止", u"期限", u"时程",
  });
  // Needs the simplified 业 and 统: the traditional pattern above cannot match 作业, nor can it
  // exclude 作业系统.
  cues.append(given(u"作业", uR"(作\s*业(?!\s*系\s*统))"));
  return cues;
}

// en: 66 cues.
QList<ExamCue> en() {
  return leftBoundedWords({
      u"homework", u"assignment", u"report", u"essay", u"problem set", u"worksheet", u"lab report",
      u"term paper", u"project", u"group project", u"presentation", u"hand in", u"turn in", u"submit",
      u"is due", u"due on", u"due by", u"due date", u"deadline", u"by next week", u"by next class",
      u"by friday", u"by monday", u"for next class", u"for next week", u"before class", u"read chapter",
      u"finish chapter", u"do exercises", u"upload to", u"post on", u"late submission", u"late penalty",
      u"each group", u"in groups", u"everyone needs to", u"don't forget to", u"make sure you",
      u"action item", u"to-do", u"todo", u"follow up", u"follow-up", u"take care of", u"in charge of",
      u"responsible for", u"i need you to", u"i want you to", u"i'd like you to", u"let's have", u"assign",
      u"delegate", u"by end of day", u"by eod", u"by cob", u"asap", u"by tomorrow", u"end of week",
      u"by the end of", u"next steps", u"deliverable", u"circle back", u"get back to me", u"send me",
      u"update me", u"loop in",
  });
}

// ja: 61 cues.
QList<ExamCue> ja() {
  // 来週までに提出 contains three entries, reported in list order as 提出, 来週まで, までに提出. It does not contain
  // までに出, since 提 stands in between, which is why the two までに entries are both needed. 締め切り and 締切
  // are two spellings of one word.
  return perCharacter({
      u"宿題", u"課題", u"レポート", u"提出", u"締め切り", u"締切", u"期限", u"来週まで", u"次回まで",
      u"次の授業まで", u"までに出", u"までに提出", u"予習", u"復習", u"読んでおいて", u"読んでおく", u"演習",
      u"練習問題", u"プリント", u"発表", u"プレゼン", u"班ごと", u"各自", u"感想文", u"小論文",
      u"期末レポート", u"中間レポート", u"実験レポート", u"アップロード", u"遅れて提出", u"減点",
      u"お願いします", u"お願いできます", u"頼む", u"頼んだ", u"担当", u"任せる", u"任せた", u"やっておいて",
      u"やっといて", u"対応して", u"対応お願い", u"確認して", u"確認お願い", u"準備して", u"まとめて",
      u"共有して", u"報告して", u"連絡して", u"フォロー", u"今日中", u"明日まで", u"今週中", u"月末まで",
      u"至急", u"早めに", u"タスク", u"ToDo", u"アクションアイテム", u"納期", u"進捗",
  });
}

// ko: 58 cues.
QList<ExamCue> ko() {
  // Verb entries stop at a stem so that endings may follow: 확인해 is the start of 확인해 주세요.
  // Contracted syllables need their own entry, because 와 is a different code point from 오; hence
  // 읽어 오 beside 읽어와. Unlike the exam list, this one uses the left-bounded maker and not
  // spacedWords.
  return leftBoundedWords({
      u"숙제", u"과제", u"리포트", u"보고서", u"레포트", u"제출", u"마감", u"기한", u"다음 주까지",
      u"다음 시간까지", u"다음 수업까지", u"까지 내", u"까지 제출", u"예습", u"복습", u"읽어 오", u"읽어와",
      u"연습 문제", u"발표", u"프레젠테이션", u"조별", u"팀 프로젝트", u"프로젝트", u"각자", u"감상문",
      u"에세이", u"기말 과제", u"중간 과제", u"실험 보고서", u"업로드", u"늦게 제출", u"감점", u"부탁해",
      u"부탁합니다", u"부탁드립니다", u"맡아", u"맡길", u"담당", u"처리해", u"확인해", u"준비해", u"정리해",
      u"공유해", u"보고해", u"연락해", u"챙겨", u"오늘 중", u"오늘까지", u"내일까지", u"이번 주까지",
      u"월말까지", u"급하게", u"최대한 빨리", u"할 일", u"액션 아이템", u"납기", u"진행 상황", u"팔로업",
  });
}

// es: 54 cues.
QList<ExamCue> es() {
  // entrega is the start of entregar, and pendiente of pendientes. A text with the longer word
  // contains the shorter one too, so two labels can come from a single word.
  return leftBoundedWords({
      u"tarea", u"deberes", u"trabajo", u"informe", u"reporte", u"ensayo", u"redacción", u"ejercicios",
      u"proyecto", u"trabajo en grupo", u"exposición", u"presentación", u"entregar", u"entrega",
      u"fecha límite", u"plazo", u"para la próxima semana", u"para la próxima clase", u"para el lunes",
      u"para el viernes", u"antes de clase", u"leer el capítulo", u"subir a", u"cada grupo", u"en grupos",
      u"todos tienen que", u"no olviden", u"entrega tardía", u"penalización", u"encárgate", u"te encargas",
      u"te toca", u"responsable de", u"a cargo de", u"necesito que", u"quiero que", u"asignar", u"delegar",
      u"hoy mismo", u"antes de que acabe el día", u"para mañana", u"esta semana", u"fin de mes",
      u"cuanto antes", u"lo antes posible", u"prioridad", u"pendiente", u"pendientes", u"seguimiento",
      u"próximos pasos", u"envíame", u"mándame", u"avísame", u"infórmame",
  });
}

// fr: 52 cues.
QList<ExamCue> fr() {
  // Requests appear in both forms of address, as in peux-tu beside pouvez-vous and envoie-moi
  // beside envoyez-moi. "n'oubliez pas" is an exam cue too; the two lexicons are separate, so a
  // change here leaves the other untouched.
  return leftBoundedWords({
      u"devoir", u"devoirs", u"exercice", u"rapport", u"compte rendu", u"dissertation", u"exposé",
      u"présentation", u"projet", u"travail de groupe", u"à rendre", u"remettre", u"date limite",
      u"échéance", u"pour la semaine prochaine", u"pour le prochain cours", u"pour lundi", u"pour vendredi",
      u"avant le cours", u"lire le chapitre", u"déposer sur", u"chaque groupe", u"en groupe",
      u"tout le monde doit", u"vous devez", u"n'oubliez pas", u"pénalité", u"tu t'occupes", u"occupe-toi",
      u"responsable de", u"en charge de", u"peux-tu", u"pourrais-tu", u"pouvez-vous", u"j'ai besoin que",
      u"je veux que", u"confier", u"déléguer", u"d'ici demain", u"d'ici la fin", u"fin de semaine",
      u"fin du mois", u"au plus vite", u"dès que possible", u"priorité", u"à faire", u"suivi",
      u"prochaines étapes", u"envoie-moi", u"envoyez-moi", u"préparez", u"tiens-moi au courant",
  });
}

// de: 56 cues.
QList<ExamCue> de() {
  // Übung is the start of Übungsblatt, so the longer word carries both labels. Commands are listed
  // per form of address, such as schick mir and schicken Sie mir, because their wording differs
  // from the first word on.
  return leftBoundedWords({
      u"Hausaufgabe", u"Hausarbeit", u"Aufgabe", u"Bericht", u"Referat", u"Aufsatz", u"Essay", u"Übung",
      u"Übungsblatt", u"Protokoll", u"Projekt", u"Gruppenarbeit", u"Präsentation", u"abgeben", u"Abgabe",
      u"einreichen", u"Frist", u"Deadline", u"bis nächste Woche", u"bis zur nächsten Stunde", u"bis Montag",
      u"bis Freitag", u"Kapitel lesen", u"hochladen", u"jede Gruppe", u"in Gruppen", u"alle müssen",
      u"ihr müsst", u"Sie müssen", u"nicht vergessen", u"verspätet", u"Punktabzug", u"kümmer dich",
      u"kümmern Sie sich", u"zuständig", u"verantwortlich", u"übernimm", u"übernehmen Sie", u"könnten Sie",
      u"ich brauche", u"delegieren", u"heute noch", u"bis morgen", u"bis Ende der Woche", u"bis Monatsende",
      u"so schnell wie möglich", u"asap", u"Priorität", u"To-do", u"nachfassen", u"nächste Schritte",
      u"schick mir", u"schicken Sie mir", u"vorbereiten", u"gib mir Bescheid", u"auf dem Laufenden",
  });
}

// pt-BR: 56 cues.
QList<ExamCue> ptBR() {
  // Some entries are fragments that need a following word, such as postar no and subir no, which
  // lead up to the name of a place. até segunda and até sexta are the only weekdays listed; others
  // are found only through another cue in the same segment.
  return leftBoundedWords({
      u"lição de casa", u"dever de casa", u"tarefa", u"trabalho", u"relatório", u"redação", u"resenha",
      u"exercícios", u"lista de exercícios", u"projeto", u"trabalho em grupo", u"seminário", u"apresentação",
      u"entregar", u"entrega", u"prazo", u"data limite", u"para a próxima semana", u"para a próxima aula",
      u"até segunda", u"até sexta", u"antes da aula", u"ler o capítulo", u"postar no", u"subir no",
      u"cada grupo", u"em grupos", u"todo mundo tem que", u"vocês têm que", u"vocês precisam",
      u"não esqueçam", u"atraso", u"desconto na nota", u"fica com você", u"você cuida", u"cuida disso",
      u"responsável por", u"encarregado", u"preciso que", u"quero que", u"delegar", u"ainda hoje",
      u"até amanhã", u"até o fim do dia", u"até o fim da semana", u"fim do mês", u"o quanto antes",
      u"urgente", u"prioridade", u"pendência", u"acompanhar", u"próximos passos", u"me manda", u"me envie",
      u"me avisa", u"me atualiza",
  });
}

// hi: 42 cues.
QList<ExamCue> hi() {
  // This list goes through perCharacter, whereas the Hindi exam list uses boundedWords. Several
  // entries are stems: जमा कर is the start of जमा करना and जमा करें, which are listed as well, and
  // also of जमा करके, which is not.
  return perCharacter({
      u"होमवर्क", u"गृहकार्य", u"असाइनमेंट", u"रिपोर्ट", u"निबंध", u"प्रोजेक्ट", u"प्रश्नावली", u"जमा करना",
      u"जमा करें", u"जमा कर", u"तक जमा", u"डेडलाइन", u"समय सीमा", u"अंतिम तिथि", u"अगले हफ्ते तक",
      u"अगली क्लास तक", u"सोमवार तक", u"शुक्रवार तक", u"अध्याय पढ़", u"हर ग्रुप", u"ग्रुप में", u"सबको करना",
      u"करके लाना", u"भूलना मत", u"देर से जमा", u"तुम संभालो", u"आप संभालिए", u"की जिम्मेदारी", u"सौंप",
      u"मुझे चाहिए", u"आज ही", u"कल तक", u"इस हफ्ते तक", u"महीने के अंत तक", u"जल्द से जल्द", u"प्राथमिकता",
      u"फॉलो अप", u"अगले कदम", u"मुझे भेज", u"तैयार कर", u"मुझे बताना", u"अपडेट देना",
  });
}

// ar: 32 cues.
QList<ExamCue> ar() {
  // قبل يوم is left open so that any weekday may follow, as in قبل يوم الأحد. Past and present
  // forms are separate entries, كلفتك beside أكلفك, since the present puts a letter in front of
  // the stem.
  return arabicWords({
      u"واجب", u"تقرير", u"ورقة بحثية", u"مشروع", u"تمارين", u"سلموا", u"تسليم", u"آخر موعد",
      u"الموعد النهائي", u"قبل الأسبوع القادم", u"المحاضرة القادمة", u"قبل يوم", u"اقرأوا الفصل",
      u"كل مجموعة", u"في مجموعات", u"لا تنسوا", u"أنت مسؤول", u"مسؤولية", u"كلفتك", u"أكلفك", u"أريد منك",
      u"قبل الغد", u"هذا الأسبوع", u"نهاية الشهر", u"في أقرب وقت", u"أولوية", u"متابعة", u"الخطوات التالية",
      u"أرسل لي", u"جهز", u"أخبرني", u"حدثني",
  });
}

}  // namespace task_cue_words

const TaskCueLexicon::Languages& TaskCueLexicon::byLanguage() {
  using namespace task_cue_words;
  // The builder names resolve to task_cue_words through the using directive, which is confined to
  // this function so that the equally named exam builders cannot clash in a combined unit. As no
  // tags are passed, a new language must take the same position here as cue_lists::byLanguage
  // expects.
  static const Languages languages = cue_lists::byLanguage({zhHant, zhHans, en, ja, ko, es, fr, de, ptBR, hi, ar});
  return languages;
}

const QList<ExamCue>& TaskCueLexicon::all() {
  // Must stay unchanged once built, because the task extractor creates its index from this list a
  // single time and passes the list again with each lookup.
  static const QList<ExamCue> cues = cue_lists::joined(byLanguage());
  return cues;
}
