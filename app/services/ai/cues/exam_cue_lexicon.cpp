/*
 * Supplies the phrases and score patterns that mark exam hints in eleven languages. One builder
 * function per language turns a list of labels into ExamCue entries, using a maker that suits the
 * script, and some builders append hand-written patterns where a plain label would find too much
 * or too little. byLanguage gathers the builders' lists and all joins them, while scorePatterns
 * compiles its own list independently. Each of the three results is a function-local static, built
 * on the first call and returned by reference afterwards. Entry order matters, because labels are
 * collected in it.
 */
#include "services/ai/cues/exam_cue_lexicon.h"

#include "core/ecma_regex.h"
#include "services/ai/cues/cue_lists.h"

// Named rather than anonymous: the exam and task lexicons have lists of the same names and may be
// compiled in one unit.
namespace exam_cue_words {

using cue_lists::arabicWords;
using cue_lists::cuesOf;
using cue_lists::given;
using cue_lists::Labels;
using cue_lists::perCharacter;

// Makes the cues through ExamCue::words. The lists that use it give inflected forms entries of
// their own, as Altklausur and Altklausuren show in the German list.
QList<ExamCue> boundedWords(Labels labels) {
  return cuesOf(labels, &ExamCue::words);
}

// Korean: the words may be written together or apart, and may stand inside longer words.
QList<ExamCue> spacedWords(Labels labels) {
  return cuesOf(labels, [](const QString& label) {
    // The label's words are escaped and rejoined with optional white space: 시험에 나 becomes 시험에\s*나,
    // which finds 시험에나 as well as 시험에 나와요. A one-word label such as 출제 has no gap to join. The
    // label is passed along unchanged, since it is the text a hit reports.
    return ExamCue::pattern(label, ExamCue::escapedWords(label).join(QStringLiteral("\\s*")));
  });
}

// zh-Hant: 52 cues.
QList<ExamCue> zhHant() {
  // Labels may contain one another. A text with 一定要記住 also contains 一定要記, so one phrase can yield
  // several labels, in list order rather than text order. Some entries, such as 必考 and 常考, are
  // spelled the same in zhHans, so the joined list holds them twice and the collected labels have
  // to be made distinct.
  QList<ExamCue> cues = perCharacter({
      u"這個很重要", u"這很重要", u"這點很重要", u"非常重要", u"超級重要", u"考試會考", u"考試要考",
      u"考試重點", u"一定會考", u"必考", u"會出題", u"考試會出", u"期末考會出", u"一定要記得", u"一定要記住",
      u"一定要記", u"務必記住", u"一定要背", u"背起來", u"以前考過", u"曾經考過", u"去年考過", u"考題出現過",
      u"考古題", u"常考", u"每年都考", u"送分題", u"劃重點", u"畫重點", u"重點來了", u"注意聽", u"仔細聽",
      u"這裡要注意", u"特別注意", u"要特別小心", u"很多人會錯", u"常常搞錯", u"容易搞混", u"容易錯",
      u"記下來", u"抄下來", u"做個記號", u"打個星號", u"我再講一次", u"再強調一次", u"這個觀念很關鍵",
      u"核心觀念", u"你們要會", u"回去要看", u"回去複習",
  });
  // The lookahead rejects 會考 when 慮 follows directly, because 會考慮 means "will consider" and says
  // nothing about an exam. 我會考慮 is therefore no match, while 考試會考 matches both here and through
  // its own entry above.
  cues.append(given(u"會考", uR"(會\s*考(?!慮))"));
  // Repeats a label of the list above with a wider pattern that lets 的 stand in the middle. 考試的重點
  // does not contain the plain label and needs this entry; it is still reported as 考試重點. The count
  // of 52 includes both entries.
  cues.append(given(u"考試重點", uR"(考\s*試\s*的?\s*重\s*點)"));
  return cues;
}

// zh-Hans: 51 cues.
QList<ExamCue> zhHans() {
  // Maintained by hand beside zhHant, since the wording differs and not just the characters: 我再讲一遍
  // stands here where the other list has 我再講一次. A new phrase has to be added to each list
  // separately.
  QList<ExamCue> cues = perCharacter({
      u"这个很重要", u"这很重要", u"这点很重要", u"非常重要", u"超级重要", u"考试会考", u"考试要考",
      u"考试重点", u"一定会考", u"必考", u"会出题", u"考试会出", u"期末考会出", u"一定要记得", u"一定要记住",
      u"一定要记", u"务必记住", u"一定要背", u"背下来", u"以前考过", u"曾经考过", u"去年考过", u"考题出现过",
      u"往年真题", u"常考", u"每年都考", u"送分题", u"划重点", u"重点来了", u"注意听", u"仔细听",
      u"这里要注意", u"特别注意", u"要特别小心", u"很多人会错", u"经常搞错", u"容易搞混", u"容易错",
      u"记下来", u"抄下来", u"做个记号", u"打个星号", u"我再讲一遍", u"再强调一次", u"这个概念很关键",
      u"核心概念", u"你们要会", u"回去要看", u"回去复习",
  });
  // 虑 and the traditional 慮 are different code points, so this pattern and its counterpart in
  // zhHant cannot stand in for each other.
  cues.append(given(u"会考", uR"(会\s*考(?!虑))"));
  cues.append(given(u"考试重点", uR"(考\s*试\s*的?\s*重\s*点)"));
  return cues;
}

// en: 70 cues.
QList<ExamCue> en() {
  // "very important" occurs inside "this is very important", so that sentence contains two labels
  // of this list. "this is important" is not a third, because "very" interrupts it. The number of
  // labels in a hit is therefore not the number of separate signals.
  return boundedWords({
      u"this is important", u"this is very important", u"very important", u"really important",
      u"super important", u"extremely important", u"this is crucial", u"crucial point", u"critical point",
      u"on the exam", u"on the test", u"on the final", u"on the midterm", u"on the quiz", u"will be tested",
      u"will be examined", u"exam question", u"test question", u"fair game", u"you will be asked",
      u"expect a question", u"expect to see this", u"make sure you remember", u"be sure to remember",
      u"you need to remember", u"you must remember", u"remember this", u"memorize this",
      u"commit this to memory", u"know this cold", u"don't forget this", u"you need to know this",
      u"need to know this", u"past exams", u"previous exams", u"past papers", u"last year's exam",
      u"comes up every year", u"always comes up", u"key point", u"key takeaway", u"main takeaway",
      u"take-home message", u"pay attention", u"pay close attention", u"listen carefully",
      u"write this down", u"note this down", u"make a note", u"put a star", u"star this", u"highlight this",
      u"underline this", u"let me repeat", u"i'll say it again", u"i'll say that again",
      u"can't stress this enough", u"cannot stress this enough", u"let me emphasize", u"i want to emphasize",
      u"common mistake", u"often get this wrong", u"people often confuse", u"be careful here",
      u"tricky part", u"if i were you", u"hint hint", u"you should be able to", u"worth reviewing",
      u"review this",
  });
}

// ja: 43 cues.
QList<ExamCue> ja() {
  // Many entries stop before the inflected ending. テストに出 is the start of both テストに出る and テストに出ます,
  // so one label serves both; writing the full verb here would lose the other forms.
  return perCharacter({
      u"これは重要", u"ここ重要", u"ここは重要", u"とても重要", u"非常に重要", u"すごく大事",
      u"大事なところ", u"ここ大事", u"テストに出", u"試験に出", u"期末に出", u"中間に出", u"出題され",
      u"必ず覚え", u"絶対に覚え", u"覚えておいて", u"暗記して", u"過去問", u"以前出題", u"去年出", u"毎年出",
      u"頻出", u"試験のポイント", u"重要ポイント", u"ここがポイント", u"よく聞いて", u"注意して",
      u"気をつけて", u"メモして", u"書いておいて", u"ノートに書いて", u"印をつけて", u"線を引いて",
      u"もう一度言い", u"繰り返しますが", u"強調して", u"間違えやす", u"よく間違え", u"混同しやす",
      u"ひっかけ", u"復習して", u"押さえておいて", u"理解しておいて",
  });
}

// ko: 44 cues.
QList<ExamCue> ko() {
  // In composed Hangul a syllable is one code point, so 낼 does not begin with 나. That is why 시험에 나
  // and 시험에 낼 are both listed: the first covers 나와요 and 나옵니다 but not 낼게요.
  return spacedWords({
      u"이거 중요", u"이건 중요", u"매우 중요", u"아주 중요", u"정말 중요", u"진짜 중요", u"시험에 나",
      u"시험에 낼", u"출제", u"기말고사에 나", u"중간고사에 나", u"꼭 기억", u"반드시 기억", u"꼭 외워",
      u"반드시 외워", u"암기하세요", u"암기해", u"기출", u"예전에 나왔", u"작년에 나왔", u"매년 나",
      u"단골 문제", u"시험 포인트", u"핵심 포인트", u"핵심입니다", u"잘 들으세요", u"주목하세요",
      u"주의하세요", u"적어 두세요", u"적어 놓으세요", u"필기하세요", u"별표", u"밑줄", u"다시 한번 말",
      u"다시 말씀드리", u"강조합니다", u"강조하지만", u"많이 틀리", u"자주 틀리", u"헷갈리", u"실수하기 쉬",
      u"복습하세요", u"꼭 알아야", u"알아 두세요",
  });
}

// es: 49 cues.
QList<ExamCue> es() {
  // Tenses are listed one by one, as cae en el examen and cayó en el examen show. "no olviden" is
  // also in the Spanish task list, so one sentence can be a hit for both extractors.
  return boundedWords({
      u"esto es importante", u"muy importante", u"importantísimo", u"súper importante",
      u"entra en el examen", u"cae en el examen", u"cayó en el examen", u"viene en el examen", u"va a caer",
      u"va a venir", u"va para el examen", u"siempre cae", u"cae todos los años", u"pregunta de examen",
      u"pregunta segura", u"tienen que recordar", u"hay que recordar", u"hay que saberlo",
      u"tienen que saber", u"de memoria", u"no olviden", u"no se olviden", u"recuerden esto",
      u"exámenes anteriores", u"examen del año pasado", u"punto clave", u"idea clave", u"presten atención",
      u"pongan atención", u"atención a esto", u"ojo con", u"ojo aquí", u"apunten esto", u"anoten esto",
      u"tomen nota", u"subrayen", u"márquenlo", u"lo repito", u"repito", u"insisto", u"quiero recalcar",
      u"hago hincapié", u"error típico", u"error común", u"suelen equivocarse", u"se suele confundir",
      u"cuidado con", u"repasen esto", u"fíjense",
  });
}

// fr: 44 cues.
QList<ExamCue> fr() {
  // "super important" is an English entry too. Segments are matched against all languages at once,
  // so removing it from one of the two lists would not stop the label from being reported.
  return boundedWords({
      u"c'est important", u"c'est très important", u"très important", u"super important", u"hyper important",
      u"à l'examen", u"à l'exam", u"au partiel", u"au contrôle", u"va tomber", u"tombe souvent",
      u"tombe chaque année", u"question d'examen", u"question de cours", u"à retenir", u"il faut retenir",
      u"retenez bien", u"n'oubliez pas", u"par cœur", u"il faut le savoir", u"à savoir absolument",
      u"est déjà tombé", u"annales", u"examens précédents", u"point clé", u"notion clé", u"faites attention",
      u"attention à", u"écoutez bien", u"notez bien", u"notez-le", u"prenez note", u"soulignez",
      u"mettez une étoile", u"je répète", u"je le répète", u"j'insiste", u"erreur classique",
      u"erreur fréquente", u"piège", u"on confond souvent", u"méfiez-vous", u"à réviser", u"révisez bien",
  });
}

// de: 50 cues.
QList<ExamCue> de() {
  // Address forms change the wording, so formal and informal variants are separate entries: merken
  // Sie sich beside merkt euch, passen Sie auf beside passt auf. A new instruction usually needs
  // both.
  return boundedWords({
      u"das ist wichtig", u"sehr wichtig", u"ganz wichtig", u"besonders wichtig", u"extrem wichtig",
      u"prüfungsrelevant", u"klausurrelevant", u"kommt in der Klausur", u"kommt in der Prüfung",
      u"kommt dran", u"kommt garantiert", u"kommt jedes Jahr", u"kam letztes Jahr", u"wird abgefragt",
      u"wird geprüft", u"Klausuraufgabe", u"Prüfungsfrage", u"merken Sie sich", u"merkt euch",
      u"unbedingt merken", u"auswendig", u"nicht vergessen", u"müssen Sie wissen", u"müsst ihr wissen",
      u"müssen Sie können", u"Altklausur", u"Altklausuren", u"frühere Klausuren", u"frühere Prüfungen",
      u"Kernpunkt", u"Kernaussage", u"passen Sie auf", u"passt auf", u"aufgepasst", u"Achtung", u"Vorsicht",
      u"hören Sie gut zu", u"schreiben Sie sich das auf", u"schreibt euch das auf", u"notieren Sie",
      u"markieren Sie", u"unterstreichen", u"ich wiederhole", u"ich sage es noch einmal", u"ich betone",
      u"typischer Fehler", u"häufiger Fehler", u"wird oft verwechselt", u"wiederholen Sie das",
      u"schauen Sie sich das an",
  });
}

// pt-BR: 47 cues.
QList<ExamCue> ptBR() {
  // ponto-chave and ponto chave are separate labels, so the hit shows the spelling that was found.
  return boundedWords({
      u"isso é importante", u"muito importante", u"super importante", u"importantíssimo", u"cai na prova",
      u"caiu na prova", u"cai no exame", u"vai cair", u"já caiu", u"sempre cai", u"cai todo ano",
      u"questão de prova", u"questão certa", u"tem que lembrar", u"precisam lembrar", u"tem que saber",
      u"precisam saber", u"tem que decorar", u"decorem", u"não esqueçam", u"lembrem-se",
      u"provas anteriores", u"prova do ano passado", u"ponto-chave", u"ponto chave", u"ideia-chave",
      u"prestem atenção", u"atenção aqui", u"atenção nisso", u"anotem isso", u"anotem aí", u"tomem nota",
      u"sublinhem", u"grifem", u"marquem", u"vou repetir", u"repito", u"reforço", u"quero enfatizar",
      u"erro comum", u"erro clássico", u"costumam errar", u"pegadinha", u"cuidado com",
      u"muita gente confunde", u"revisem isso", u"fica a dica",
  });
}

// hi: 39 cues.
QList<ExamCue> hi() {
  QList<ExamCue> cues = boundedWords({
      u"यह महत्वपूर्ण है", u"बहुत महत्वपूर्ण", u"बहुत इंपॉर्टेंट", u"इंपॉर्टेंट है", u"परीक्षा में आएगा",
      u"परीक्षा में आता है", u"परीक्षा में पूछा", u"पेपर में आएगा", u"याद रखना", u"याद रखिए", u"याद कर लो",
      u"रट लो", u"पहले पूछा गया", u"पिछले साल पूछा", u"पिछली परीक्षा", u"हर साल आता है", u"बार-बार पूछा",
      u"मुख्य बिंदु", u"ध्यान से सुनो", u"ध्यान से सुनिए", u"ध्यान दीजिए", u"ध्यान दो", u"नोट कर लो",
      u"नोट कर लीजिए", u"लिख लो", u"लिख लीजिए", u"स्टार लगा लो", u"अंडरलाइन", u"मैं दोहराता हूँ",
      u"फिर से कहता हूँ", u"अक्सर गलती", u"गलती करते हैं", u"रिवीज़न कर लेना", u"दोहरा लेना",
  });
  cues.append(given(u"बहुत ज़रूरी", uR"(बहुत\s+(?:\u095B|ज\u093C?)रूरी)"));
  cues.append(given(u"यह ज़रूरी है", uR"(यह\s+(?:\u095B|ज\u093C?)रूरी\s+है)"));
  // White space must follow रूर directly, so ज़रूरी याद does not match here.
  cues.append(given(u"ज़रूर याद", uR"((?:\u095B|ज\u093C?)रूर\s+याद)"));
  cues.append(given(u"ज़रूर आएगा", uR"((?:\u095B|ज\u093C?)रूर\s+आएगा)"));
  // Here the variable letter sits inside the word, so the group stands between एग् and ाम with no
  // white space allowed around it.
  cues.append(given(u"एग्ज़ाम में", uR"(एग्(?:\u095B|ज\u093C?)ाम\s+में)"));
  return cues;
}

// ar: 38 cues.
QList<ExamCue> ar() {
  // Labels are written without vowel signs, as in جدا and جيدا; keep new entries in the same
  // style. انتبه is the start of انتبهوا, and both are listed.
  return arabicWords({
      u"هذا مهم", u"هذا مهم جدا", u"مهم جدا", u"نقطة مهمة", u"سيأتي في الامتحان", u"سيأتي في الاختبار",
      u"راح يجي في الامتحان", u"سيكون في الامتحان", u"يأتي في الامتحان", u"من أسئلة الامتحان",
      u"سؤال امتحان", u"احفظوا", u"احفظ هذا", u"لازم تحفظ", u"تذكروا", u"لا تنسوا", u"جاء في امتحان",
      u"جاء في الامتحان", u"السنة الماضية", u"كل سنة يأتي", u"يتكرر في الامتحان", u"نقطة أساسية", u"انتبهوا",
      u"انتبه", u"ركزوا", u"ركز معي", u"اسمعوا جيدا", u"اكتبوا هذا", u"سجلوا", u"دونوا", u"ضعوا خطا",
      u"ضعوا نجمة", u"أكرر", u"أعيد مرة أخرى", u"خطأ شائع", u"يخطئ فيه", u"يخلط", u"راجعوا",
  });
}

}  // namespace exam_cue_words

const ExamCueLexicon::Languages& ExamCueLexicon::byLanguage() {
  using namespace exam_cue_words;
  // The builders are passed without language tags, so their position is what ties a list to its
  // language. Keep the order stated in the header: it also decides the label order in all. The
  // call is qualified because a plain byLanguage would name this method itself.
  static const Languages languages = cue_lists::byLanguage({zhHant, zhHans, en, ja, ko, es, fr, de, ptBR, hi, ar});
  return languages;
}

const QList<ExamCue>& ExamCueLexicon::all() {
  // The first call also builds the byLanguage table if nothing has used it yet. The joined list is
  // a static so that callers can hold the reference and rely on its positions.
  static const QList<ExamCue> cues = cue_lists::joined(byLanguage());
  return cues;
}

// Captures the number of points as digits. "worth 10 points" gives 10 in group 1, but "gibt 5
// Punkte" gives 5 in group 2, because the German pattern has one group per alternative and the
// first stays unset. The Korean pattern works the same way, so a reader has to look for the group
// that took part and not just read group 1.
const QList<QRegularExpression>& ExamCueLexicon::scorePatterns() {
  static const QList<QRegularExpression> patterns = [] {
    // Order counts when a text names two scores, since the patterns are tried from the top: for
    // "vale 5 puntos, worth 10 points" the English pattern comes first and 10 is found. Groups
    // that only hold word variants are non-capturing, which keeps the digits in the numbered
    // groups.
    const char16_t* sources[] = {
        uR"([佔占]\s*(\d+)\s*分)",
        uR"(worth\s+(\d+)\s+(?:points?|marks?))",
        uR"(配点\s*(\d+)\s*点)",
        uR"((\d+)\s*점\s*짜리|배점\s*(\d+))",
        uR"(vale\s+(\d+)\s+puntos)",
        uR"(vaut\s+(\d+)\s+points)",
        uR"((\d+)\s+Punkte\s+wert|gibt\s+(\d+)\s+Punkte)",
        uR"(vale\s+(\d+)\s+pontos)",
        uR"((\d+)\s*अंक(?:ों)?\s+का)",
        uR"((?:عليها|له|لها|عليه)\s+(\d+)\s+(?:درجات|درجة|علامات|علامة))",
    };
    QList<QRegularExpression> compiled;
    for (const char16_t* source : sources) {
      // fromUtf16 gets no length and reads up to the terminating null, which string literals have.
      compiled.append(EcmaRegex::compile(QString::fromUtf16(source), EcmaRegex::Case::Insensitive));
    }
    return compiled;
  }();
  return patterns;
}
